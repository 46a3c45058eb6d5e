// Hidden rows and their payloads: opening and storing one, and every hidden payload, opened once
// while the vault stays unlocked and opened again only when its envelope has changed.

import { asc, eq, getTableColumns, inArray, sql } from "drizzle-orm";
import { db } from "../db/database";
import { NotFoundException, VaultException } from "../core/errors";
import { node, type NodeRecord } from "../db/schema";
import { locked, parsePayload, payloadText, type HiddenMemoPayload, type HiddenMemoPayloadV2, type PayloadEdge } from "./hiddenPayload";
import { VAULT_ERRORS } from "./texts";
import { openText, requireUnlocked, sealText, vaultState } from "./vaultService";

export async function getRow(id: string): Promise<NodeRecord | null> {
  const rows = await db().select().from(node).where(eq(node.id, id)).limit(1);
  return rows[0] ?? null;
}

export async function openPayload(row: NodeRecord, missing: string = VAULT_ERRORS.noPayload): Promise<HiddenMemoPayload> {
  if (!row.encryptedPayload) throw locked(missing);
  return parsePayload(await openText(row.encryptedPayload));
}

/** A hidden memo's version 2 payload, for the operations that change it. */
export async function editablePayload(id: string, missing: string = VAULT_ERRORS.noPayload): Promise<{ row: NodeRecord; payload: HiddenMemoPayloadV2 }> {
  const row = await getRow(id);
  if (!row) throw new NotFoundException("node", id);
  if (!row.hidden) throw new VaultException("editWhileHidden", VAULT_ERRORS.notHidden);
  const payload = await openPayload(row, missing);
  if (payload.v !== 2) throw locked(VAULT_ERRORS.mustUpgrade);
  return { row, payload };
}

export async function storePayload(id: string, payload: HiddenMemoPayloadV2): Promise<NodeRecord> {
  const envelope = await sealText(payloadText(payload));
  const [row] = await db().update(node).set({ encryptedPayload: envelope }).where(eq(node.id, id)).returning();
  if (!row) throw new NotFoundException("node", id);
  return row;
}

// Payloads already opened while the vault is unlocked, by memo id. Hiding, counting and
// forgetting read every hidden payload; opening each through the host every time made hiding
// many memos quadratic. An entry counts only while the stored envelope still begins with the
// same nonce (the first 16 characters: every seal draws a new random one), so a payload written
// by anyone is opened afresh. The nonce alone, because SQLite reads a text's end, or its length,
// only by reading the whole value: at 1,000 hidden memos of 10 KB that was most of a hide.
// Dropped at every lock.
const openedPayloads = new Map<string, { stamp: string; envelope: string; payload: HiddenMemoPayload }>();
vaultState.subscribe(() => {
  if (!vaultState.get().isUnlocked) openedPayloads.clear();
});

const { encryptedPayload: _payloadColumn, ...columnsWithoutPayload } = getTableColumns(node);
const NONCE_CHARS = 16;
const envelopeStamp = sql<string | null>`substr(${node.encryptedPayload}, 1, ${sql.raw(String(NONCE_CHARS))})`;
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
export async function allHiddenPayloads(): Promise<{ row: NodeRecord; payload: HiddenMemoPayload }[]> {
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
export async function hiddenPayloadsOnly(): Promise<{ id: string; payload: HiddenMemoPayload }[]> {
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

// The stamp SQL computes for an envelope (ASCII text), so a payload this page sealed is known
// without opening it again.
const stampOf = (envelope: string) => envelope.slice(0, NONCE_CHARS);

/** Keeps payloads this page has just sealed and stored as opened, while the vault is unlocked. */
export function keepOpened(sealed: readonly { id: string; envelope: string; payload: HiddenMemoPayload }[]): void {
  if (!vaultState.get().isUnlocked) return;
  for (const { id, envelope, payload } of sealed) openedPayloads.set(id, { stamp: stampOf(envelope), envelope, payload });
}

/** Links the hidden memos `all` record to memo `id`, seen from that memo. */
export function linksRecordedTo(id: string, all: readonly { id: string; payload: HiddenMemoPayload }[]): PayloadEdge[] {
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
