// Hidden memos: a memo's fields, tags, links and embedding sealed into one payload in its own
// row, with a placeholder row left in its place and its images moved into the vault pool.

import { and, asc, desc, eq, getTableColumns, inArray, or, sql } from "drizzle-orm";
import { db, withTransaction } from "../db/database";
import { NotFoundException, ValidationException, VaultException } from "../core/errors";
import { edge, edgeType, node, nodeEmbedding, nodeTag, tag, type NodeRecord, type TagRecord } from "../db/schema";
import {
  deletePlainUnlessUsed,
  deleteVaultUnlessUsed,
  distinctImagesOfMemo,
  moveImagesToVault,
  syncNoteReferences,
} from "../services/imageRefs";
import { decryptImageFromVault, encryptImageToVault } from "../host/images";
import { impliedClosure, listImpliedTags, tagsRemovedWith, type Implication } from "../services/impliedTag.service";
import { listTagsOfNode, NODE_MESSAGES, normalizeSearchTerms, type Connection, type LinkDirection, type NodeChanges } from "../services/node.service";
import type { StoredEmbedding } from "../services/nodeEmbedding.service";
import { embeddings } from "../app/ports";
import { HIDDEN_NAME, VAULT_ERRORS } from "./texts";
import { openText, requireUnlocked, sealText, upgradeFlag, vaultState } from "./vaultService";

export interface PayloadEdge {
  id: string;
  otherNodeId: string;
  edgeTypeId: string;
  direction: LinkDirection;
}

export interface HiddenMemoPayloadV2 {
  v: 2;
  name: string;
  note: string | null;
  url: string | null;
  fileReference: { bookmark: string; path: string } | null;
  location: { label: string; lat: number; lng: number } | null;
  searchTerms: string[];
  date: number | null;
  dateEnd: number | null;
  recurrenceRule: string | null;
  coverImageHash: string | null;
  tagIds: string[];
  edges: PayloadEdge[];
  embedding: StoredEmbedding | null;
}

export interface HiddenMemoPayloadV1 {
  v: 1;
  name: string;
  note: string | null;
  url: string | null;
  fileReference: { bookmark: string; path: string } | null;
  location: { label: string; lat: number; lng: number } | null;
  searchTerms: string[];
  embedding: StoredEmbedding | null;
}

export type HiddenMemoPayload = HiddenMemoPayloadV1 | HiddenMemoPayloadV2;

const locked = (message: string) => new VaultException("locked", message);
const arrayOr = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);

/** Reads an opened payload's JSON text, with the checks every reader relies on. */
export function parsePayload(text: string): HiddenMemoPayload {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    throw locked(VAULT_ERRORS.notJson);
  }
  if (value === null || typeof value !== "object" || Array.isArray(value)) throw locked(VAULT_ERRORS.notObject);
  const raw = value as Record<string, unknown>;
  if (typeof raw.name !== "string") throw locked(VAULT_ERRORS.badShape);
  if (raw.v !== 1 && raw.v !== 2) throw locked(VAULT_ERRORS.badVersion);
  const common = {
    name: raw.name,
    note: (raw.note as string | null) ?? null,
    url: (raw.url as string | null) ?? null,
    fileReference: (raw.fileReference as HiddenMemoPayload["fileReference"]) ?? null,
    location: (raw.location as HiddenMemoPayload["location"]) ?? null,
    searchTerms: arrayOr<string>(raw.searchTerms),
    embedding: (raw.embedding as StoredEmbedding | null) ?? null,
  };
  if (raw.v === 1) return { v: 1, ...common };
  return {
    v: 2,
    ...common,
    date: (raw.date as number | null) ?? null,
    dateEnd: (raw.dateEnd as number | null) ?? null,
    recurrenceRule: (raw.recurrenceRule as string | null) ?? null,
    coverImageHash: (raw.coverImageHash as string | null) ?? null,
    tagIds: arrayOr<string>(raw.tagIds),
    edges: arrayOr<PayloadEdge>(raw.edges),
  };
}

/** Members in their fixed order. */
function payloadText(p: HiddenMemoPayloadV2): string {
  return JSON.stringify({
    v: 2,
    name: p.name,
    note: p.note,
    url: p.url,
    fileReference: p.fileReference,
    location: p.location,
    searchTerms: p.searchTerms,
    date: p.date,
    dateEnd: p.dateEnd,
    recurrenceRule: p.recurrenceRule,
    coverImageHash: p.coverImageHash,
    tagIds: p.tagIds,
    edges: p.edges,
    embedding: p.embedding,
  });
}

async function getRow(id: string): Promise<NodeRecord | null> {
  const rows = await db().select().from(node).where(eq(node.id, id)).limit(1);
  return rows[0] ?? null;
}

async function openPayload(row: NodeRecord, missing: string = VAULT_ERRORS.noPayload): Promise<HiddenMemoPayload> {
  if (!row.encryptedPayload) throw locked(missing);
  return parsePayload(await openText(row.encryptedPayload));
}

/** A hidden memo's version 2 payload, for the operations that change it. */
async function editablePayload(id: string, missing: string = VAULT_ERRORS.noPayload): Promise<{ row: NodeRecord; payload: HiddenMemoPayloadV2 }> {
  const row = await getRow(id);
  if (!row) throw new NotFoundException("node", id);
  if (!row.hidden) throw new VaultException("editWhileHidden", VAULT_ERRORS.notHidden);
  const payload = await openPayload(row, missing);
  if (payload.v !== 2) throw locked(VAULT_ERRORS.mustUpgrade);
  return { row, payload };
}

async function storePayload(id: string, payload: HiddenMemoPayloadV2): Promise<NodeRecord> {
  const envelope = await sealText(payloadText(payload));
  const [row] = await db().update(node).set({ encryptedPayload: envelope }).where(eq(node.id, id)).returning();
  if (!row) throw new NotFoundException("node", id);
  return row;
}

// Payloads already opened while the vault is unlocked, by memo id. Hiding, counting and
// forgetting read every hidden payload; opening each through the host every time made hiding
// many memos quadratic. An entry counts only while the stored envelope still has the same
// length, nonce and authentication tag (every seal draws a new nonce), so a payload written
// by anyone is opened afresh. Dropped at every lock.
const openedPayloads = new Map<string, { stamp: string; envelope: string; payload: HiddenMemoPayload }>();
vaultState.subscribe(() => {
  if (!vaultState.get().isUnlocked) openedPayloads.clear();
});

const { encryptedPayload: _payloadColumn, ...columnsWithoutPayload } = getTableColumns(node);
const envelopeStamp = sql<string | null>`length(${node.encryptedPayload}) || ':' || substr(${node.encryptedPayload}, 1, 16) || ':' || substr(${node.encryptedPayload}, -24)`;
const IDS_PER_READ = 500;

/** Opens the payloads of `rows` not opened since their envelope last changed; forgets memos no longer hidden. */
async function refreshOpened(rows: readonly { id: string; stamp: string | null }[]): Promise<void> {
  const stale = rows.filter((r) => r.stamp !== null && openedPayloads.get(r.id)?.stamp !== r.stamp).map((r) => r.id);
  for (let start = 0; start < stale.length; start += IDS_PER_READ) {
    const envelopes = await db()
      .select({ id: node.id, envelope: node.encryptedPayload, stamp: envelopeStamp })
      .from(node)
      .where(inArray(node.id, stale.slice(start, start + IDS_PER_READ)));
    for (const { id, envelope, stamp } of envelopes) {
      if (!envelope || !stamp) continue;
      const payload = parsePayload(await openText(envelope));
      // A lock may have come while the host answered: nothing opened is kept past it, and the
      // read fails as a locked read does.
      requireUnlocked();
      openedPayloads.set(id, { stamp, envelope, payload });
    }
  }
  const present = new Set(rows.map((r) => r.id));
  for (const id of openedPayloads.keys()) if (!present.has(id)) openedPayloads.delete(id);
}

/** Every hidden row with its opened payload (upgrade, counts, incoming links, forget). */
async function allHiddenPayloads(): Promise<{ row: NodeRecord; payload: HiddenMemoPayload }[]> {
  const rows = await db()
    .select({ ...columnsWithoutPayload, stamp: envelopeStamp })
    .from(node)
    .where(eq(node.hidden, true))
    .orderBy(asc(node.createdAt), asc(node.id));
  await refreshOpened(rows);
  const out: { row: NodeRecord; payload: HiddenMemoPayload }[] = [];
  for (const { stamp, ...columns } of rows) {
    // Read after the row (or at the same time), so never older than it.
    const opened = stamp === null ? undefined : openedPayloads.get(columns.id);
    if (opened) out.push({ row: { ...columns, encryptedPayload: opened.envelope }, payload: opened.payload });
  }
  return out;
}

/** Every hidden memo's id and opened payload, in the same order, reading only ids and stamps. */
async function hiddenPayloadsOnly(): Promise<{ id: string; payload: HiddenMemoPayload }[]> {
  const rows = await db()
    .select({ id: node.id, stamp: envelopeStamp })
    .from(node)
    .where(eq(node.hidden, true))
    .orderBy(asc(node.createdAt), asc(node.id));
  await refreshOpened(rows);
  const out: { id: string; payload: HiddenMemoPayload }[] = [];
  for (const { id, stamp } of rows) {
    const opened = stamp === null ? undefined : openedPayloads.get(id);
    if (opened) out.push({ id, payload: opened.payload });
  }
  return out;
}

async function visibleLinksOf(id: string): Promise<PayloadEdge[]> {
  const rows = await db()
    .select()
    .from(edge)
    .where(or(eq(edge.fromNodeId, id), eq(edge.toNodeId, id)))
    .orderBy(asc(edge.createdAt), asc(edge.id));
  return rows.map((e) => ({
    id: e.id,
    otherNodeId: e.fromNodeId === id ? e.toNodeId : e.fromNodeId,
    edgeTypeId: e.edgeTypeId,
    direction: e.fromNodeId === id ? "outgoing" : "incoming",
  }));
}

async function tagIdsOf(id: string): Promise<string[]> {
  const rows = await db().select({ tagId: nodeTag.tagId }).from(nodeTag).where(eq(nodeTag.nodeId, id));
  return rows.map((r) => r.tagId);
}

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

// ---------------------------------------------------------------------------------------------
// Upgrade of version 1 payloads

export async function upgradeLegacyPayloads(): Promise<void> {
  if (upgradeFlag.isSet()) return;
  requireUnlocked();
  const legacy = (await allHiddenPayloads()).filter((h) => h.payload.v === 1);
  if (legacy.length === 0) return upgradeFlag.set();
  const ids: string[] = [];
  for (const { row, payload } of legacy) {
    const v1 = payload as HiddenMemoPayloadV1;
    const next: HiddenMemoPayloadV2 = {
      ...v1,
      v: 2,
      date: row.date ? row.date.getTime() : null,
      dateEnd: row.dateEnd ? row.dateEnd.getTime() : null,
      recurrenceRule: row.recurrenceRule,
      coverImageHash: row.coverImageHash,
      tagIds: await tagIdsOf(row.id),
      edges: await visibleLinksOf(row.id),
    };
    const envelope = await sealText(payloadText(next));
    await db()
      .update(node)
      .set({ encryptedPayload: envelope, date: null, dateEnd: null, recurrenceRule: null, coverImageHash: null })
      .where(eq(node.id, row.id));
    ids.push(row.id);
  }
  await withTransaction(async (tx) => {
    await tx.delete(nodeTag).where(inArray(nodeTag.nodeId, ids));
    await tx.delete(edge).where(or(inArray(edge.fromNodeId, ids), inArray(edge.toNodeId, ids)));
  });
  upgradeFlag.set();
}

// ---------------------------------------------------------------------------------------------
// Hide, unhide, edit, read

/** Links the hidden memos `all` record to memo `id`, seen from that memo. */
function linksRecordedTo(id: string, all: readonly { id: string; payload: HiddenMemoPayload }[]): PayloadEdge[] {
  const out: PayloadEdge[] = [];
  for (const { id: otherId, payload } of all) {
    if (otherId === id || payload.v !== 2) continue;
    for (const e of payload.edges)
      if (e.otherNodeId === id)
        out.push({ id: e.id, otherNodeId: otherId, edgeTypeId: e.edgeTypeId, direction: e.direction === "outgoing" ? "incoming" : "outgoing" });
  }
  return out;
}

/** Links other hidden memos record to this memo, seen from this memo. */
export async function incomingHiddenLinks(id: string, all?: { row: NodeRecord; payload: HiddenMemoPayload }[]): Promise<PayloadEdge[]> {
  return linksRecordedTo(id, all ? all.map(({ row, payload }) => ({ id: row.id, payload })) : await hiddenPayloadsOnly());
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

function payloadOf(row: NodeRecord, tagIds: string[], edges: PayloadEdge[], embedding: StoredEmbedding | null): HiddenMemoPayloadV2 {
  return {
    v: 2,
    name: row.name,
    note: row.note,
    url: row.url,
    fileReference: row.fileBookmark && row.filePath ? { bookmark: row.fileBookmark, path: row.filePath } : null,
    location:
      row.locationLat !== null && row.locationLng !== null
        ? { label: row.locationLabel ?? "", lat: row.locationLat, lng: row.locationLng }
        : null,
    searchTerms: row.searchTerms,
    date: row.date ? row.date.getTime() : null,
    dateEnd: row.dateEnd ? row.dateEnd.getTime() : null,
    recurrenceRule: row.recurrenceRule,
    coverImageHash: row.coverImageHash,
    tagIds,
    edges,
    embedding,
  };
}

// The stamp SQL computes for an envelope (ASCII text), so a payload this page sealed is known
// without opening it again.
const stampOf = (envelope: string) => `${envelope.length}:${envelope.slice(0, 16)}:${envelope.slice(-24)}`;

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
    Promise.all(ids.map((id) => distinctImagesOfMemo(id))),
  ]);
  const sealed = await Promise.all(
    rows.map(async (row) => {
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
    }),
  );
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
  if (vaultState.get().isUnlocked)
    for (const { id, envelope, payload } of sealed) openedPayloads.set(id, { stamp: stampOf(envelope), envelope, payload });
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

const fromMs = (ms: number | null) => (ms === null ? null : new Date(ms));

/** The row with the payload's fields; rows that are not hidden answer themselves. */
export async function readHidden(row: NodeRecord): Promise<NodeRecord> {
  if (!row.hidden || !row.encryptedPayload) return row;
  return viewOf(row, await openPayload(row));
}

/**
 * Hidden memos as the memo list shows them: each read from its payload, with the tags the
 * payload names (as the detail shows them), one opening per memo and one read of the tags.
 */
export async function readHiddenListing(rows: readonly NodeRecord[]): Promise<{ node: NodeRecord; tags: TagRecord[] }[]> {
  const read: { node: NodeRecord; tagIds: string[] }[] = [];
  for (const row of rows) {
    if (!row.hidden || !row.encryptedPayload) {
      read.push({ node: row, tagIds: [] });
      continue;
    }
    const p = await openPayload(row);
    read.push({ node: viewOf(row, p), tagIds: p.v === 2 ? p.tagIds : [] });
  }
  const wanted = [...new Set(read.flatMap((r) => r.tagIds))];
  const byId = new Map((wanted.length > 0 ? await db().select().from(tag).where(inArray(tag.id, wanted)) : []).map((t) => [t.id, t]));
  return read.map(({ node, tagIds }) => ({
    node,
    // A tag deleted while the vault was locked is still named in the payload: it shows nowhere.
    tags: byTagName(tagIds.flatMap((id) => byId.get(id) ?? [])),
  }));
}

/**
 * Hidden memos as the export reads them: each from its payload, with its tags by name (one
 * read for all) and its outgoing links as the detail lists them (its own first, then those
 * other hidden memos record towards it), every payload opened once for the whole export.
 */
export async function readHiddenForExport(
  rows: readonly NodeRecord[],
): Promise<{ node: NodeRecord; tags: TagRecord[]; outgoing: { otherNodeId: string; edgeTypeId: string }[] }[]> {
  await upgradeLegacyPayloads();
  const all = await allHiddenPayloads();
  const payloadOf = new Map(all.map((entry) => [entry.row.id, entry.payload]));
  // Links other hidden memos keep towards a memo, already turned to that memo's side.
  const towards = new Map<string, PayloadEdge[]>();
  for (const { row, payload } of all) {
    if (payload.v !== 2) continue;
    for (const e of payload.edges) {
      const seen: PayloadEdge = { id: e.id, otherNodeId: row.id, edgeTypeId: e.edgeTypeId, direction: e.direction === "outgoing" ? "incoming" : "outgoing" };
      const list = towards.get(e.otherNodeId);
      if (list) list.push(seen);
      else towards.set(e.otherNodeId, [seen]);
    }
  }
  const read = rows.map((row) => {
    const payload = payloadOf.get(row.id);
    if (!payload) throw locked(VAULT_ERRORS.noPayload);
    const own = payload.v === 2 ? payload.edges : [];
    const known = new Set(own.map((e) => e.id));
    const links = [...own, ...(towards.get(row.id) ?? []).filter((e) => e.otherNodeId !== row.id && !known.has(e.id))];
    return {
      node: viewOf(row, payload),
      tagIds: payload.v === 2 ? payload.tagIds : [],
      outgoing: links.filter((e) => e.direction === "outgoing").map((e) => ({ otherNodeId: e.otherNodeId, edgeTypeId: e.edgeTypeId })),
    };
  });
  const wanted = [...new Set(read.flatMap((r) => r.tagIds))];
  const byId = new Map((wanted.length > 0 ? await db().select().from(tag).where(inArray(tag.id, wanted)) : []).map((t) => [t.id, t]));
  return read.map(({ node, tagIds, outgoing }) => ({ node, tags: byTagName(tagIds.flatMap((id) => byId.get(id) ?? [])), outgoing }));
}

const byTagName = (tags: TagRecord[]) => tags.sort((a, b) => a.name.localeCompare(b.name));

function viewOf(row: NodeRecord, p: HiddenMemoPayload): NodeRecord {
  const view: NodeRecord = {
    ...row,
    name: p.name,
    note: p.note,
    url: p.url,
    fileBookmark: p.fileReference?.bookmark ?? null,
    filePath: p.fileReference?.path ?? null,
    locationLabel: p.location ? p.location.label : null,
    locationLat: p.location?.lat ?? null,
    locationLng: p.location?.lng ?? null,
    searchTerms: p.searchTerms,
  };
  if (p.v === 2) {
    view.date = fromMs(p.date);
    view.dateEnd = fromMs(p.dateEnd);
    view.recurrenceRule = p.recurrenceRule;
    view.coverImageHash = p.coverImageHash;
  }
  return view;
}

export async function editHidden(id: string, changes: NodeChanges): Promise<NodeRecord> {
  await upgradeLegacyPayloads();
  if (changes.coverImageHash !== undefined) throw new VaultException("editWhileHidden", VAULT_ERRORS.coverWhileHidden);
  const { payload } = await editablePayload(id, VAULT_ERRORS.noPayloadToEdit);
  const next: HiddenMemoPayloadV2 = { ...payload };
  if (changes.name !== undefined) next.name = changes.name;
  if (changes.note !== undefined) next.note = changes.note;
  if (changes.url !== undefined) next.url = changes.url;
  if (changes.fileReference !== undefined) next.fileReference = changes.fileReference;
  if (changes.location !== undefined)
    next.location = changes.location
      ? { label: (changes.location.label ?? "").trim(), lat: changes.location.lat, lng: changes.location.lng }
      : null;
  if (changes.searchTerms !== undefined) next.searchTerms = normalizeSearchTerms(changes.searchTerms);
  if (changes.date !== undefined) next.date = changes.date ? changes.date.getTime() : null;
  if (changes.dateEnd !== undefined) next.dateEnd = changes.dateEnd ? changes.dateEnd.getTime() : null;
  if (changes.recurrenceRule !== undefined) next.recurrenceRule = changes.recurrenceRule;
  // An empty start takes the end and the rule with it; the date rules then check what is left.
  if (next.date === null) {
    next.dateEnd = null;
    next.recurrenceRule = null;
  }
  if (next.dateEnd !== null && next.date !== null && next.dateEnd < next.date)
    throw new ValidationException(NODE_MESSAGES.updateSummary, [{ path: "dateEnd", message: NODE_MESSAGES.dateEndBeforeDate }]);
  if (changes.name !== undefined || changes.note !== undefined || changes.searchTerms !== undefined) {
    if (next.name !== payload.name || next.note !== payload.note || JSON.stringify(next.searchTerms) !== JSON.stringify(payload.searchTerms))
      next.embedding = null;
  }
  const stored = await storePayload(id, next);
  if (changes.note !== undefined && changes.note !== payload.note) {
    await syncNoteReferences(id, next.note);
    await moveImagesToVault(id);
  }
  return readHidden(stored);
}

// ---------------------------------------------------------------------------------------------
// Tags and links of hidden memos

export async function tagsOfHidden(id: string): Promise<TagRecord[]> {
  const row = await getRow(id);
  if (!row) throw new NotFoundException("node", id);
  const payload = await openPayload(row);
  if (payload.v !== 2 || payload.tagIds.length === 0) return [];
  return byTagName(await db().select().from(tag).where(inArray(tag.id, payload.tagIds)));
}

export async function addTagToHidden(id: string, tagId: string, implications?: readonly Implication[]): Promise<void> {
  await upgradeLegacyPayloads();
  const { payload } = await editablePayload(id);
  const pairs = implications ?? (await listImpliedTags());
  const tagIds = impliedClosure([...payload.tagIds, tagId], pairs);
  await storePayload(id, { ...payload, tagIds });
}

export async function removeTagFromHidden(id: string, tagId: string, implications?: readonly Implication[]): Promise<void> {
  await upgradeLegacyPayloads();
  const { payload } = await editablePayload(id);
  const pairs = implications ?? (await listImpliedTags());
  const removed = new Set(tagsRemovedWith(tagId, payload.tagIds, pairs));
  await storePayload(id, { ...payload, tagIds: payload.tagIds.filter((t) => !removed.has(t)) });
}

export async function addLinkToHidden(id: string, otherId: string, edgeTypeId: string, direction: LinkDirection = "outgoing"): Promise<void> {
  await upgradeLegacyPayloads();
  if (otherId === id) throw new ValidationException(VAULT_ERRORS.invalidLink, [{ path: "toNodeId", message: VAULT_ERRORS.selfLink }]);
  const { payload } = await editablePayload(id);
  if (payload.edges.some((e) => e.direction === direction && e.otherNodeId === otherId && e.edgeTypeId === edgeTypeId)) return;
  const added: PayloadEdge = { id: crypto.randomUUID(), otherNodeId: otherId, edgeTypeId, direction };
  await storePayload(id, { ...payload, edges: [...payload.edges, added] });
}

type LinkChange = (e: PayloadEdge) => PayloadEdge | null;

/** Changes one link in this memo's payload and, when the other memo is hidden, in its payload too. */
async function changeLink(id: string, edgeId: string, change: LinkChange, check?: (payload: HiddenMemoPayloadV2, found: PayloadEdge) => boolean): Promise<void> {
  await upgradeLegacyPayloads();
  const { payload } = await editablePayload(id);
  const found = payload.edges.find((e) => e.id === edgeId);
  if (!found) throw new NotFoundException("edge", edgeId);
  if (check && !check(payload, found)) return;
  const apply = (edges: PayloadEdge[]) =>
    edges.flatMap((e) => {
      if (e.id !== edgeId) return [e];
      const next = change(e);
      return next ? [next] : [];
    });
  await storePayload(id, { ...payload, edges: apply(payload.edges) });
  const other = await getRow(found.otherNodeId);
  if (!other?.hidden || !other.encryptedPayload) return;
  const otherPayload = await openPayload(other);
  if (otherPayload.v !== 2 || !otherPayload.edges.some((e) => e.id === edgeId)) return;
  await storePayload(other.id, { ...otherPayload, edges: apply(otherPayload.edges) });
}

export function reverseLinkOfHidden(id: string, edgeId: string): Promise<void> {
  return changeLink(id, edgeId, (e) => ({ ...e, direction: e.direction === "outgoing" ? "incoming" : "outgoing" }));
}

export function retypeLinkOfHidden(id: string, edgeId: string, edgeTypeId: string): Promise<void> {
  return changeLink(
    id,
    edgeId,
    (e) => ({ ...e, edgeTypeId }),
    (payload, found) => {
      if (found.edgeTypeId === edgeTypeId) return false;
      const clash = payload.edges.some(
        (e) => e.id !== edgeId && e.direction === found.direction && e.otherNodeId === found.otherNodeId && e.edgeTypeId === edgeTypeId,
      );
      if (clash) throw new ValidationException(VAULT_ERRORS.retypeSummary, [{ path: "edgeTypeId", message: VAULT_ERRORS.retypeIssue }]);
      return true;
    },
  );
}

export function removeLinkOfHidden(id: string, edgeId: string): Promise<void> {
  return changeLink(id, edgeId, () => null);
}

/** The payload's links as the detail shows them, other memos read (hidden ones through their payload). */
export async function connectionsOfHidden(id: string): Promise<Connection[]> {
  await upgradeLegacyPayloads();
  const { payload } = await editablePayload(id);
  const all = await allHiddenPayloads();
  const known = new Set(payload.edges.map((e) => e.id));
  const links = [...payload.edges, ...(await incomingHiddenLinks(id, all)).filter((e) => !known.has(e.id))];
  const types = new Map((await db().select().from(edgeType)).map((t) => [t.id, t]));
  const out: Connection[] = [];
  for (const e of links) {
    const other = await getRow(e.otherNodeId);
    const otherNode = other ? await readHidden(other) : null;
    const otherTags = other && !other.hidden ? await listTagsOfNode(other.id) : [];
    out.push({
      edgeId: e.id,
      direction: e.direction,
      otherNode,
      otherNodeId: e.otherNodeId,
      otherTags,
      edgeType: types.get(e.edgeTypeId) ?? null,
      edgeTypeId: e.edgeTypeId,
    });
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Counts and forgetting

export async function anyHiddenMemo(): Promise<boolean> {
  const rows = await db().select({ id: node.id }).from(node).where(eq(node.hidden, true)).limit(1);
  return rows.length > 0;
}

export async function hiddenTagCounts(): Promise<Map<string, number>> {
  const counts = new Map<string, number>();
  if (!vaultState.get().isUnlocked) return counts;
  await upgradeLegacyPayloads();
  for (const { payload } of await allHiddenPayloads())
    if (payload.v === 2) for (const t of new Set(payload.tagIds)) counts.set(t, (counts.get(t) ?? 0) + 1);
  return counts;
}

export async function hiddenLinkTypeCounts(): Promise<Map<string, number>> {
  const counts = new Map<string, number>();
  if (!vaultState.get().isUnlocked) return counts;
  await upgradeLegacyPayloads();
  const seen = new Set<string>();
  for (const { payload } of await allHiddenPayloads()) {
    if (payload.v !== 2) continue;
    for (const e of payload.edges) {
      if (seen.has(e.id)) continue;
      seen.add(e.id);
      counts.set(e.edgeTypeId, (counts.get(e.edgeTypeId) ?? 0) + 1);
    }
  }
  return counts;
}

async function forget(change: (p: HiddenMemoPayloadV2) => HiddenMemoPayloadV2 | null, upgrade: boolean): Promise<void> {
  if (!vaultState.get().isUnlocked) return;
  if (upgrade) await upgradeLegacyPayloads();
  for (const { row, payload } of await allHiddenPayloads()) {
    if (payload.v !== 2) continue;
    const next = change(payload);
    if (next) await storePayload(row.id, next);
  }
}

export function forgetTag(tagId: string): Promise<void> {
  return forget((p) => (p.tagIds.includes(tagId) ? { ...p, tagIds: p.tagIds.filter((t) => t !== tagId) } : null), true);
}

export function forgetLinkType(edgeTypeId: string): Promise<void> {
  return forget((p) => (p.edges.some((e) => e.edgeTypeId === edgeTypeId) ? { ...p, edges: p.edges.filter((e) => e.edgeTypeId !== edgeTypeId) } : null), true);
}

export function forgetMemo(memoId: string): Promise<void> {
  return forget((p) => (p.edges.some((e) => e.otherNodeId === memoId) ? { ...p, edges: p.edges.filter((e) => e.otherNodeId !== memoId) } : null), false);
}
