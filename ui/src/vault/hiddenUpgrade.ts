// The upgrade of version 1 payloads, which kept a memo's date, cover, tags and links in the open.

import { asc, eq, inArray, or } from "drizzle-orm";
import { db, withTransaction } from "../db/database";
import { edge, node, nodeTag } from "../db/schema";
import { payloadText, type HiddenMemoPayloadV1, type HiddenMemoPayloadV2, type PayloadEdge } from "./hiddenPayload";
import { allHiddenPayloads } from "./hiddenPayloadStore";
import { requireUnlocked, sealText, upgradeFlag } from "./vaultService";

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
