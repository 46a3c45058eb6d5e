// Bulk actions of the selection panel. Each works through the selected memos one after
// another and stops at the first failure: memos already changed stay changed.

import type { EdgeRecord, EdgeTypeRecord, TagRecord } from "../../db/schema";
import { vault } from "../../app/ports";
import { createEdge } from "../../services/edge.service";
import { createEdgeType } from "../../services/edgeType.service";
import { listImpliedTags } from "../../services/impliedTag.service";
import { deleteNode } from "../../services/node.service";
import { addTagToNode, removeTagFromNode } from "../../services/nodeTag.service";
import { randomPaletteColor } from "../../services/palette";
import { createTag } from "../../services/tag.service";
import type { MemoRow } from "../memoRow";

/** The queue label of a bulk AI action: the memo's name for one memo ("1 memo" when its row is
 *  not loaded), else the count. */
export function bulkQueueLabel(ids: readonly string[], rows: readonly MemoRow[]): string {
  if (ids.length !== 1) return `${ids.length} memos`;
  return rows.find((r) => r.node.id === ids[0])?.node.name ?? "1 memo";
}

export interface BulkResult {
  /** Ids the action was applied to, in order, up to the failure. */
  done: string[];
  /** The failure, or null when every memo was done. */
  error: unknown;
}

/** Deletes the memos one after another, stopping at the first failure. */
export async function deleteMemos(ids: readonly string[]): Promise<BulkResult> {
  const done: string[] = [];
  for (const id of ids) {
    try {
      await deleteNode(id);
    } catch (error) {
      return { done, error };
    }
    done.push(id);
  }
  return { done, error: null };
}

/** Hides the memos that are not hidden yet, in their order (in batches, see the vault store). */
export async function hideMemos(rows: readonly MemoRow[]): Promise<BulkResult> {
  const done: string[] = [];
  try {
    await vault.get().store.hideMany(
      rows.filter((r) => !r.node.hidden).map((r) => r.node.id),
      done,
    );
  } catch (error) {
    return { done, error };
  }
  return { done, error: null };
}

/**
 * Links every selected memo other than the target to it. A plain memo gets a link unless one
 * with the same ends and type is loaded; a hidden memo gets it in its payload.
 */
export async function linkMemosTo(
  rows: readonly MemoRow[],
  targetId: string,
  edgeTypeId: string,
  loadedEdges: readonly EdgeRecord[],
): Promise<BulkResult> {
  const existing = new Set(
    loadedEdges.filter((e) => e.toNodeId === targetId && e.edgeTypeId === edgeTypeId).map((e) => e.fromNodeId),
  );
  const done: string[] = [];
  for (const row of rows) {
    const id = row.node.id;
    if (id === targetId) continue;
    try {
      if (row.node.hidden) await vault.get().edits.addLink(id, targetId, edgeTypeId);
      else if (existing.has(id)) continue;
      else await createEdge({ fromNodeId: id, toNodeId: targetId, edgeTypeId });
    } catch (error) {
      return { done, error };
    }
    done.push(id);
  }
  return { done, error: null };
}

/** Gives every memo the tag (with what it implies); the implications are read once. */
export async function addTagToMemos(rows: readonly MemoRow[], tagId: string): Promise<BulkResult> {
  const done: string[] = [];
  try {
    const impliedEdges = await listImpliedTags();
    for (const row of rows) {
      if (row.node.hidden) await vault.get().edits.addTag(row.node.id, tagId, impliedEdges);
      else await addTagToNode({ nodeId: row.node.id, tagId, impliedEdges });
      done.push(row.node.id);
    }
  } catch (error) {
    return { done, error };
  }
  return { done, error: null };
}

/** Takes the tag off every memo that carries it; `done` holds those memos. */
export async function removeTagFromMemos(rows: readonly MemoRow[], tagId: string): Promise<BulkResult> {
  const done: string[] = [];
  try {
    const impliedEdges = await listImpliedTags();
    for (const row of rows) {
      if (!row.tags.some((t) => t.id === tagId)) continue;
      if (row.node.hidden) await vault.get().edits.removeTag(row.node.id, tagId, impliedEdges);
      else await removeTagFromNode({ nodeId: row.node.id, tagId, impliedEdges });
      done.push(row.node.id);
    }
  } catch (error) {
    return { done, error };
  }
  return { done, error: null };
}

export function createTagNamed(name: string): Promise<TagRecord> {
  return createTag({ name: name.trim(), colorHex: randomPaletteColor() });
}

export function createEdgeTypeNamed(name: string): Promise<EdgeTypeRecord> {
  return createEdgeType({ name: name.trim(), colorHex: randomPaletteColor() });
}
