// The re-embedding queue of the main window's page: memos whose text changed, and memos
// without a vector for the current embedder, embedded one at a time by a single drain.
//
// A failure of one memo is logged and skipped. A failure that concerns the whole account (the
// key refused, no credit, rate-limited) would fail every memo alike, so it stops the drain and
// keeps the queue for the next one instead of skipping everything.

import { getNode, listNodes, type NodeRecord } from "../../services/node.service";
import { storedSlotConfig } from "../../services/aiSlot.service";
import {
  embeddedNodeIds,
  isWellFormedVector,
  storeEmbedding,
  upsertRow,
  type StoredEmbedding,
} from "../../services/nodeEmbedding.service";
import { EMBEDDING_DIMENSIONS } from "../../services/ai/catalogue";
import { statusOf } from "../describe";
import { buildEmbedderFromSlot, embedderIdFor, resolveSlot } from "../providers/slots";
import type { Embedder } from "../../services/ai/types";

const TAG = "[reembedQueue]";
const ACCOUNT_WIDE = new Set([401, 402, 429]);
const DEFAULT_WAIT_MS = 15_000;

const queued = new Set<string>();
const order: string[] = [];
let drain: Promise<void> | null = null;

/** The text a memo is embedded from: name, note when not blank, search terms. */
export function embeddingText(memo: Pick<NodeRecord, "name" | "note" | "searchTerms">): string {
  const parts = [memo.name];
  if (memo.note && memo.note.trim()) parts.push(memo.note);
  if (memo.searchTerms.length) parts.push(memo.searchTerms.join(", "));
  return parts.join("\n");
}

export function queueForEmbedding(nodeId: string): void {
  queueManyForEmbedding([nodeId]);
}

export function queueManyForEmbedding(nodeIds: readonly string[]): void {
  for (const id of nodeIds) {
    if (queued.has(id)) continue;
    queued.add(id);
    order.push(id);
  }
  startDrain();
}

/** The ids waiting, in order (for the settings' progress and for tests). */
export function queuedEmbeddingIds(): string[] {
  return [...order];
}

function startDrain(): Promise<void> {
  if (!drain) {
    drain = runDrain()
      .catch((error) => console.error(`${TAG} Drain stopped:`, error))
      .finally(() => {
        drain = null;
      });
  }
  return drain;
}

async function buildEmbedder(): Promise<Embedder | null> {
  const resolution = await resolveSlot("embedder");
  if (!resolution.ok) {
    console.info(`${TAG} Embedder slot not configured; pausing drain.`);
    return null;
  }
  return buildEmbedderFromSlot(resolution.config, resolution.apiKey);
}

async function runDrain(): Promise<void> {
  if (order.length === 0) return;
  const embedder = await buildEmbedder();
  if (!embedder) return;
  while (order.length > 0) {
    const id = order.shift()!;
    queued.delete(id);
    try {
      await embedOne(embedder, id);
    } catch (error) {
      const status = statusOf(error);
      if (status !== undefined && ACCOUNT_WIDE.has(status)) {
        // Put the memo back at the front: nothing is lost, the next drain starts with it.
        if (!queued.has(id)) {
          queued.add(id);
          order.unshift(id);
        }
        console.error(`${TAG} Embedder refused the account (${status}); pausing drain with ${order.length} memo(s) queued.`);
        return;
      }
      console.error(`${TAG} Failed to embed node ${id}:`, error);
    }
  }
}

async function embedOne(embedder: Embedder, id: string): Promise<void> {
  const memo = await getNode(id);
  if (!memo || memo.hidden) return;
  const text = embeddingText(memo);
  if (!text.trim()) return;
  const [vector] = await embedder.embed([text]);
  if (!vector || vector.length !== embedder.dimensions) {
    console.warn(`${TAG} Embedder returned an unexpected vector shape for ${id}; skipping.`);
    return;
  }
  await storeEmbedding({ nodeId: id, embedderId: embedder.embedderId, vector });
}

/** Queues every visible memo without a vector for the configured embedder. */
export async function queueMissingEmbeddings(): Promise<void> {
  const config = await storedSlotConfig("embedder");
  const embedderId = config ? embedderIdFor(config) : null;
  if (!embedderId) return;
  const [memos, embedded] = await Promise.all([listNodes({ includeHidden: false }), embeddedNodeIds(embedderId)]);
  const have = new Set(embedded);
  queueManyForEmbedding(memos.filter((m) => !have.has(m.id)).map((m) => m.id));
}

/** Resolves when the drain (started when ids wait) ends, or after the time-out; never fails. */
export async function waitForEmbeddingDrain(timeoutMs = DEFAULT_WAIT_MS): Promise<void> {
  const running = drain ?? (order.length ? startDrain() : null);
  if (!running) return;
  let timer: ReturnType<typeof setTimeout> | undefined;
  await Promise.race([
    running.catch(() => undefined),
    new Promise<void>((resolve) => {
      timer = setTimeout(resolve, timeoutMs);
    }),
  ]);
  clearTimeout(timer);
}

/**
 * Puts back the vector a hidden memo kept, when it belongs to the current embedder and has
 * that embedder's size; otherwise the memo is queued for a fresh one. A value of the wrong size
 * is never stored: it would fail every later load of the embedder's matrix.
 */
export async function restoreEmbedding(nodeId: string, embedding: StoredEmbedding | null): Promise<void> {
  if (!embedding) return queueForEmbedding(nodeId);
  const config = await storedSlotConfig("embedder");
  const currentId = config ? embedderIdFor(config) : null;
  if (!config || currentId !== embedding.embedderId) return queueForEmbedding(nodeId);
  const expected = EMBEDDING_DIMENSIONS[config.providerId][config.modelId];
  if (embedding.dimensions !== expected || !isWellFormedVector(embedding.vectorBase64, embedding.dimensions)) {
    console.warn(`${TAG} Kept embedding of ${nodeId} does not have ${expected} components; queued for a fresh one.`);
    return queueForEmbedding(nodeId);
  }
  await upsertRow(nodeId, embedding.embedderId, embedding.dimensions, embedding.vectorBase64);
}

/** Empties the queue between tests; the pages never call this. */
export async function resetEmbeddingQueueForTests(): Promise<void> {
  order.length = 0;
  queued.clear();
  if (drain) await drain.catch(() => undefined);
}
