// Hiding and unhiding: a memo sealed into its payload with a placeholder row left in its place
// and its images moved into the vault pool, and back.

import { and, asc, desc, eq, inArray, or, sql } from "drizzle-orm";
import { db, withTransaction } from "../db/database";
import { NotFoundException } from "../core/errors";
import { edge, edgeType, node, nodeEmbedding, nodeTag, tag, type NodeRecord } from "../db/schema";
import { deletePlainUnlessUsed, deleteVaultUnlessUsed, distinctImagesOfMemo } from "../services/imageRefs";
import { decryptImageFromVault, encryptImageToVault } from "../host/images";
import { embeddings } from "../app/ports";
import { payloadOf, payloadText, type PayloadEdge } from "./hiddenPayload";
import { getRow, hiddenPayloadsOnly, keepOpened, linksRecordedTo, openPayload } from "./hiddenPayloadStore";
import { readHidden } from "./hiddenReads";
import { upgradeLegacyPayloads } from "./hiddenUpgrade";
import { HIDDEN_NAME, VAULT_ERRORS } from "./texts";
import { sealText } from "./vaultService";

/** Checkpoints the log so a hidden memo's old text does not stay in the -wal file. */
async function checkpoint(): Promise<void> {
  await db()
    .run(sql.raw("PRAGMA wal_checkpoint(TRUNCATE)"))
    .catch(() => undefined);
}

// Hides inside a sweep leave the log to the sweep's end: one checkpoint for the lot. A crash
// in between leaves old text in the log only until the next start, whose first checkpoint
// empties it (the host's, before any page opens the workspace).
let sweeps = 0;

/** Runs `work` (hides one after another) with one checkpoint at its end instead of one per memo. */
async function inOneSweep<T>(work: () => Promise<T>): Promise<T> {
  sweeps += 1;
  try {
    return await work();
  } finally {
    sweeps -= 1;
    if (sweeps === 0) await checkpoint();
  }
}

const placeholderColumns = {
  name: HIDDEN_NAME,
  hidden: true,
  searchTerms: [] as string[],
  note: null,
  url: null,
  fileBookmark: null,
  filePath: null,
  locationLabel: null,
  locationLat: null,
  locationLng: null,
  date: null,
  dateEnd: null,
  recurrenceRule: null,
  coverImageHash: null,
};

// Calls of one batch sent to the host at a time. More gain nothing (the host answers its vault
// calls one after another) and, over a transport without a browser's limit of connections, a
// hundred at once overflowed the host's queue of connections: retried a second later.
const CALLS_IN_FLIGHT = 6;

/** `work` on every item, at most CALLS_IN_FLIGHT at a time; answers in the items' order. */
async function inTurns<T, R>(items: readonly T[], work: (item: T) => Promise<R>): Promise<R[]> {
  const out: R[] = new Array(items.length);
  let next = 0;
  let failed = false;
  const lane = async () => {
    while (next < items.length && !failed) {
      const k = next++;
      try {
        out[k] = await work(items[k]);
      } catch (error) {
        failed = true;
        throw error;
      }
    }
  };
  await Promise.all(Array.from({ length: Math.min(CALLS_IN_FLIGHT, items.length) }, lane));
  return out;
}

/**
 * Hides visible memos `rows` together: seals each memo, then its images into the vault; only
 * then, in one transaction, the rows become placeholders and their tags, links and embeddings
 * go. A failure before that leaves every memo of the batch visible and whole. The plain image
 * files go last. A link between two memos of the batch is recorded in both payloads, as when
 * they are hidden one after the other.
 */
async function hideBatch(rows: NodeRecord[]): Promise<NodeRecord[]> {
  const ids = rows.map((r) => r.id);
  const [tagRows, edgeRows, hiddenPayloads, embeddingRows, pictures] = await Promise.all([
    db().select({ nodeId: nodeTag.nodeId, tagId: nodeTag.tagId }).from(nodeTag).where(inArray(nodeTag.nodeId, ids)),
    db()
      .select()
      .from(edge)
      .where(or(inArray(edge.fromNodeId, ids), inArray(edge.toNodeId, ids)))
      .orderBy(asc(edge.createdAt), asc(edge.id)),
    hiddenPayloadsOnly(),
    db().select().from(nodeEmbedding).where(inArray(nodeEmbedding.nodeId, ids)).orderBy(desc(nodeEmbedding.updatedAt)),
    inTurns(ids, (id) => distinctImagesOfMemo(id)),
  ]);
  const sealed = await inTurns(rows, async (row) => {
    const id = row.id;
    const links: PayloadEdge[] = [];
    for (const e of edgeRows) {
      if (e.fromNodeId === id) links.push({ id: e.id, otherNodeId: e.toNodeId, edgeTypeId: e.edgeTypeId, direction: "outgoing" });
      else if (e.toNodeId === id) links.push({ id: e.id, otherNodeId: e.fromNodeId, edgeTypeId: e.edgeTypeId, direction: "incoming" });
    }
    const latest = embeddingRows.find((r) => r.nodeId === id);
    const payload = payloadOf(
      row,
      tagRows.filter((t) => t.nodeId === id).map((t) => t.tagId),
      [...links, ...linksRecordedTo(id, hiddenPayloads)],
      latest ? { embedderId: latest.embedderId, dimensions: latest.dimensions, vectorBase64: latest.vectorBase64 } : null,
    );
    return { id, payload, envelope: await sealText(payloadText(payload)) };
  });
  for (const memoPictures of pictures) for (const { hash, ext } of memoPictures) await encryptImageToVault(hash, ext);

  const placeholders = await withTransaction(async (tx) => {
    // One statement for the batch, each row given its own envelope.
    const envelopes = sql.join(
      sealed.map(({ id, envelope }) => sql`WHEN ${id} THEN ${envelope}`),
      sql` `,
    );
    const updated = await tx
      .update(node)
      .set({ ...placeholderColumns, encryptedPayload: sql`CASE ${node.id} ${envelopes} END` })
      .where(inArray(node.id, ids))
      .returning();
    const byId = new Map(updated.map((r) => [r.id, r]));
    const out = ids.map((id) => {
      const row = byId.get(id);
      if (!row) throw new NotFoundException("node", id);
      return row;
    });
    await tx.delete(nodeEmbedding).where(inArray(nodeEmbedding.nodeId, ids));
    await tx.delete(nodeTag).where(inArray(nodeTag.nodeId, ids));
    await tx.delete(edge).where(or(inArray(edge.fromNodeId, ids), inArray(edge.toNodeId, ids)));
    return out;
  });
  keepOpened(sealed);
  for (let i = 0; i < ids.length; i++) if (pictures[i].length > 0) await deletePlainUnlessUsed(ids[i], pictures[i]);
  return placeholders;
}

/** Hides one memo (see hideBatch); answers the placeholder row. */
export async function hide(id: string): Promise<NodeRecord> {
  await upgradeLegacyPayloads();
  const row = await getRow(id);
  if (!row) throw new NotFoundException("node", id);
  if (row.hidden) return readHidden(row);
  const [placeholder] = await hideBatch([row]);
  if (sweeps === 0) await checkpoint();
  return placeholder;
}

// A bulk hide works in batches: one transaction for each, one checkpoint for the lot.
const HIDES_PER_BATCH = 100;

/**
 * Hides the memos `ids` in their order, skipping hidden ones; each id goes into `done` once its
 * batch is committed. Stops at the first failure (a memo no longer there included), with the
 * memos before it hidden.
 */
export async function hideMany(ids: readonly string[], done: string[]): Promise<void> {
  await inOneSweep(async () => {
    await upgradeLegacyPayloads();
    for (let start = 0; start < ids.length; start += HIDES_PER_BATCH) {
      const part = ids.slice(start, start + HIDES_PER_BATCH);
      const found = new Map((await db().select().from(node).where(inArray(node.id, part))).map((r) => [r.id, r]));
      const missing = part.findIndex((id) => !found.has(id));
      const batch = (missing < 0 ? part : part.slice(0, missing)).map((id) => found.get(id)!).filter((r) => !r.hidden);
      if (batch.length > 0) await hideBatch(batch);
      done.push(...batch.map((r) => r.id));
      if (missing >= 0) throw new NotFoundException("node", part[missing]);
    }
  });
}

/**
 * Restores the memo from its payload. Tags, link types and memos deleted while the vault was
 * locked are skipped; the row, the tags and the links are written together and the payload is
 * cleared in the same transaction, so a failure leaves the memo hidden with its payload.
 * The pictures are opened into the plain pool before that transaction and their vault files
 * go only after it: whenever the process stops, the pool clean-up at the next launch finds the
 * copy that the memo's state needs.
 */
export async function unhide(id: string): Promise<NodeRecord> {
  await upgradeLegacyPayloads();
  const row = await getRow(id);
  if (!row) throw new NotFoundException("node", id);
  if (!row.hidden) return row;
  const payload = await openPayload(row, VAULT_ERRORS.noPayloadToRestore);
  const pictures = await distinctImagesOfMemo(id);
  for (const { hash, ext } of pictures) await decryptImageFromVault(hash, ext);
  const common = {
    name: payload.name,
    note: payload.note,
    url: payload.url,
    fileBookmark: payload.fileReference?.bookmark ?? null,
    filePath: payload.fileReference?.path ?? null,
    locationLabel: payload.location ? payload.location.label || null : null,
    locationLat: payload.location?.lat ?? null,
    locationLng: payload.location?.lng ?? null,
    searchTerms: payload.searchTerms,
    hidden: false,
    encryptedPayload: null,
  };
  const restored = await withTransaction(async (tx) => {
    if (payload.v === 2) {
      const tagIds = payload.tagIds.length
        ? (await tx.select({ id: tag.id }).from(tag).where(inArray(tag.id, payload.tagIds))).map((r) => r.id)
        : [];
      const otherIds = [...new Set(payload.edges.map((e) => e.otherNodeId))];
      const visibleOthers = new Set(
        otherIds.length
          ? (await tx.select({ id: node.id }).from(node).where(and(inArray(node.id, otherIds), eq(node.hidden, false)))).map((r) => r.id)
          : [],
      );
      const typeIds = [...new Set(payload.edges.map((e) => e.edgeTypeId))];
      const types = new Set(
        typeIds.length ? (await tx.select({ id: edgeType.id }).from(edgeType).where(inArray(edgeType.id, typeIds))).map((r) => r.id) : [],
      );
      if (tagIds.length) await tx.insert(nodeTag).values(tagIds.map((tagId) => ({ nodeId: id, tagId }))).onConflictDoNothing();
      for (const e of payload.edges) {
        if (!visibleOthers.has(e.otherNodeId) || !types.has(e.edgeTypeId)) continue;
        const [fromNodeId, toNodeId] = e.direction === "outgoing" ? [id, e.otherNodeId] : [e.otherNodeId, id];
        await tx.insert(edge).values({ id: e.id, fromNodeId, toNodeId, edgeTypeId: e.edgeTypeId }).onConflictDoNothing();
      }
      const [updated] = await tx
        .update(node)
        .set({
          ...common,
          date: payload.date !== null ? new Date(payload.date) : null,
          dateEnd: payload.dateEnd !== null ? new Date(payload.dateEnd) : null,
          recurrenceRule: payload.recurrenceRule,
          coverImageHash: payload.coverImageHash,
        })
        .where(eq(node.id, id))
        .returning();
      return updated;
    }
    const [updated] = await tx.update(node).set(common).where(eq(node.id, id)).returning();
    return updated;
  }).catch(async (error: unknown) => {
    // Still hidden: the opened pictures do not wait for the next launch's clean-up.
    if (pictures.length > 0) await deletePlainUnlessUsed(id, pictures).catch(() => undefined);
    throw error;
  });
  if (!restored) throw new NotFoundException("node", id);
  await embeddings.get().restore(id, payload.embedding).catch(() => undefined);
  if (pictures.length > 0) await deleteVaultUnlessUsed(id, pictures);
  return restored;
}
