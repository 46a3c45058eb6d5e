// Hidden memos as the detail, the memo list and the export read them: from their payloads.

import { inArray } from "drizzle-orm";
import { db } from "../db/database";
import { tag, type NodeRecord, type TagRecord } from "../db/schema";
import { locked, viewOf, type PayloadEdge } from "./hiddenPayload";
import { allHiddenPayloads, openPayload } from "./hiddenPayloadStore";
import { upgradeLegacyPayloads } from "./hiddenUpgrade";
import { VAULT_ERRORS } from "./texts";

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

export const byTagName = (tags: TagRecord[]) => tags.sort((a, b) => a.name.localeCompare(b.name));
