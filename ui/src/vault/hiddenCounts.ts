// What hidden memos use of the vocabulary: counts of tags and link types, and forgetting a tag,
// a link type or a memo deleted from every payload.

import { eq } from "drizzle-orm";
import { db } from "../db/database";
import { node } from "../db/schema";
import type { HiddenMemoPayloadV2 } from "./hiddenPayload";
import { allHiddenPayloads, storePayload } from "./hiddenPayloadStore";
import { upgradeLegacyPayloads } from "./hiddenUpgrade";
import { vaultState } from "./vaultService";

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
