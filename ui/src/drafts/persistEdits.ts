// Applying an approved edit draft: new vocabulary, tag and search-term changes, field edits,
// links added and removed, memos deleted. An edit whose memo or tag vanished since the review
// is skipped (a field edit is counted as failed), so the rest is still written.

import { inArray } from "drizzle-orm";
import type { Db } from "../db/database";
import { NotFoundException, ValidationException, VaultException } from "../core/errors";
import { edge, node } from "../db/schema";
import { createEdge, deleteEdge } from "../services/edge.service";
import { listImpliedTags } from "../services/impliedTag.service";
import { deleteNodeRow, getNode, normalizeSearchTerms, updateNodeRow, type NodeChanges, type NodeRecord } from "../services/node.service";
import { addTagsToNodes, addTagToNode, removeTagFromNode } from "../services/nodeTag.service";
import { listTags } from "../services/tag.service";
import { linkKey } from "./linkKey";
import { afterCommit, createVocabulary, existingMemoIds, IDS_PER_STATEMENT, lowerTrim, ownTransaction, type RunTransaction } from "./persistCommon";
import type { EditDraft, MemoFieldEdits } from "./types";
import type { PersistEditDraftResult } from "../services/ai/draftWrites";

export type { PersistEditDraftResult };

function fieldChanges(set: MemoFieldEdits): NodeChanges {
  const changes: NodeChanges = {};
  const asDate = (text: string | null) => (text === null ? null : new Date(text));
  if (set.name !== undefined) changes.name = set.name;
  if (set.note !== undefined) changes.note = set.note;
  if (set.url !== undefined) changes.url = set.url;
  if (set.date !== undefined) changes.date = asDate(set.date);
  if (set.dateEnd !== undefined) changes.dateEnd = asDate(set.dateEnd);
  if (set.recurrenceRule !== undefined) changes.recurrenceRule = set.recurrenceRule;
  if (set.location !== undefined)
    changes.location = set.location && { label: set.location.label ?? null, lat: set.location.lat, lng: set.location.lng };
  if (set.fileReference !== undefined) changes.fileReference = set.fileReference;
  return changes;
}

/** Failures of one field edit that leave the rest of the draft to be written. */
function isFieldEditFailure(error: unknown): boolean {
  return error instanceof ValidationException || error instanceof NotFoundException || error instanceof VaultException;
}

interface EditWrite {
  result: PersistEditDraftResult;
  notesSet: Map<string, string | null>;
  reembed: Set<string>;
}

async function writeEditDraft(tx: Db, editDraft: EditDraft): Promise<EditWrite> {
  const result: PersistEditDraftResult = {
    appliedTagAddOps: 0,
    appliedTagRemoveOps: 0,
    appliedSearchTermAddOps: 0,
    appliedSearchTermRemoveOps: 0,
    appliedFieldEditOps: 0,
    fieldEditFailures: [],
    createdEdgeIds: [],
    removedEdgeIds: [],
    deletedMemoIds: [],
    skippedMissingDeleteCount: 0,
    createdTagIds: [],
    createdEdgeTypeIds: [],
    skippedExistingLinkCount: 0,
    skippedMissingLinkCount: 0,
  };
  const notesSet = new Map<string, string | null>();
  const reembed = new Set<string>();

  const vocabulary = await createVocabulary(tx, editDraft.proposedTags, editDraft.proposedEdgeTypes, "[persistEditDraft]");
  result.createdTagIds = vocabulary.createdTagIds;
  result.createdEdgeTypeIds = vocabulary.createdEdgeTypeIds;
  const implications = await listImpliedTags(tx);
  const present = await existingMemoIds(tx, [
    ...editDraft.memoEdits.map((e) => e.memoId),
    ...editDraft.addLinks.flatMap((l) => [l.fromMemoId, l.toMemoId]),
  ]);
  const knownTags = new Set((await listTags(tx)).map((t) => t.id));
  const tagOf = (tagId: string) => vocabulary.tagIds.get(tagId) ?? tagId;
  // A tag or memo deleted since the review is skipped rather than failing on the foreign key.
  const addable = (edit: EditDraft["memoEdits"][number]) => (present.has(edit.memoId) ? edit.addTagIds.filter((id) => knownTags.has(tagOf(id))) : []);

  // Each edit names another memo (the usual case): the tag additions of all of them go in
  // one statement and their memos are read in one, ahead of the edits, instead of a round trip
  // through the host per tag and per memo. An edit touches only its own memo's rows, so the
  // order between memos does not matter; within a memo additions still come first.
  const batched = new Set(editDraft.memoEdits.map((e) => e.memoId)).size === editDraft.memoEdits.length;
  const rows = new Map<string, NodeRecord>();
  if (batched && editDraft.memoEdits.length > 0) {
    const additions = editDraft.memoEdits.flatMap((edit) => addable(edit).map((tagId) => ({ nodeId: edit.memoId, tagId: tagOf(tagId) })));
    if (additions.length > 0) await addTagsToNodes(additions, implications, tx);
    const ids = editDraft.memoEdits.map((e) => e.memoId);
    for (let i = 0; i < ids.length; i += IDS_PER_STATEMENT)
      for (const row of await tx.select().from(node).where(inArray(node.id, ids.slice(i, i + IDS_PER_STATEMENT)))) rows.set(row.id, row);
  }

  for (const edit of editDraft.memoEdits) {
    const set = edit.set && Object.keys(edit.set).length > 0 ? edit.set : null;
    if (!present.has(edit.memoId)) {
      if (set) result.fieldEditFailures.push({ memoId: edit.memoId, reason: "memo no longer exists" });
      continue;
    }
    for (const tagId of addable(edit)) {
      if (!batched) await addTagToNode({ nodeId: edit.memoId, tagId: tagOf(tagId), impliedEdges: implications }, tx);
      result.appliedTagAddOps++;
    }
    for (const tagId of edit.removeTagIds) {
      await removeTagFromNode({ nodeId: edit.memoId, tagId, impliedEdges: implications }, tx);
      result.appliedTagRemoveOps++;
    }
    if (!set && edit.addSearchTerms.length === 0 && edit.removeSearchTerms.length === 0) continue;
    const memo = batched ? rows.get(edit.memoId) ?? null : await getNode(edit.memoId, tx);
    if (!memo) {
      if (set) result.fieldEditFailures.push({ memoId: edit.memoId, reason: "memo no longer exists" });
      continue;
    }
    if (set) {
      const changes = fieldChanges(set);
      try {
        await updateNodeRow({ id: memo.id, ...changes }, tx);
        result.appliedFieldEditOps += Object.keys(changes).length;
        if (changes.note !== undefined) notesSet.set(memo.id, changes.note);
        const nameChanged = changes.name !== undefined && changes.name.trim() !== memo.name;
        const noteChanged = changes.note !== undefined && (changes.note ?? null) !== (memo.note ?? null);
        if (nameChanged || noteChanged) reembed.add(memo.id);
      } catch (error) {
        if (!isFieldEditFailure(error)) throw error;
        result.fieldEditFailures.push({ memoId: memo.id, reason: error instanceof Error ? error.message : String(error) });
      }
    }
    if (edit.addSearchTerms.length > 0 || edit.removeSearchTerms.length > 0) {
      const removed = new Set(edit.removeSearchTerms.map(lowerTrim));
      const next = normalizeSearchTerms([...memo.searchTerms.filter((t) => !removed.has(lowerTrim(t))), ...edit.addSearchTerms]);
      result.appliedSearchTermAddOps += edit.addSearchTerms.length;
      result.appliedSearchTermRemoveOps += edit.removeSearchTerms.length;
      if (JSON.stringify(next) !== JSON.stringify(memo.searchTerms)) {
        await updateNodeRow({ id: memo.id, searchTerms: next }, tx);
        reembed.add(memo.id);
      }
    }
  }

  // Only links that start at an added link's source can collide with it, and only the
  // removed ids need checking: reading every link costs seconds on a large graph.
  const sources = [...new Set(editDraft.addLinks.map((l) => l.fromMemoId))];
  const removedIds = [...new Set(editDraft.removeLinks.map((l) => l.linkId))];
  const stored = sources.length > 0 ? await tx.select().from(edge).where(inArray(edge.fromNodeId, sources)) : [];
  const keys = new Set(stored.map((e) => linkKey(e.fromNodeId, e.toNodeId, e.edgeTypeId)));
  const linkIds = new Set(
    removedIds.length > 0 ? (await tx.select({ id: edge.id }).from(edge).where(inArray(edge.id, removedIds))).map((e) => e.id) : [],
  );
  for (const link of editDraft.addLinks) {
    if (!present.has(link.fromMemoId) || !present.has(link.toMemoId)) {
      console.warn("[persistEditDraft] skipping a link to a memo that no longer exists");
      continue;
    }
    const typeId = vocabulary.edgeTypeIds.get(link.edgeTypeId) ?? link.edgeTypeId;
    const key = linkKey(link.fromMemoId, link.toMemoId, typeId);
    if (keys.has(key)) {
      result.skippedExistingLinkCount++;
      continue;
    }
    const row = await createEdge({ fromNodeId: link.fromMemoId, toNodeId: link.toMemoId, edgeTypeId: typeId }, tx);
    keys.add(key);
    result.createdEdgeIds.push(row.id);
  }

  for (const { linkId } of editDraft.removeLinks) {
    if (!linkIds.has(linkId)) {
      result.skippedMissingLinkCount++;
      continue;
    }
    try {
      await deleteEdge(linkId, tx);
      result.removedEdgeIds.push(linkId);
    } catch (error) {
      if (!(error instanceof NotFoundException)) throw error;
      result.skippedMissingLinkCount++;
    }
  }

  for (const { memoId } of editDraft.deleteMemos ?? []) {
    try {
      await deleteNodeRow(memoId, tx);
      result.deletedMemoIds.push(memoId);
      reembed.delete(memoId);
      notesSet.delete(memoId);
    } catch (error) {
      if (!(error instanceof NotFoundException)) throw error;
      result.skippedMissingDeleteCount++;
    }
  }
  return { result, notesSet, reembed };
}

/** Applies a reviewed edit draft: vocabulary, tag and term changes, field edits, links, deletions. */
export async function persistEditDraft(
  editDraft: EditDraft,
  options: { runTransaction?: RunTransaction } = {},
): Promise<PersistEditDraftResult> {
  const run = options.runTransaction ?? ownTransaction;
  const { result, notesSet, reembed } = await run((tx) => writeEditDraft(tx, editDraft));
  await afterCommit(notesSet, result.deletedMemoIds, [...reembed], "[persistEditDraft]");
  return result;
}
