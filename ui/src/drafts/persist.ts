// Writing an approved draft into the graph. Each approval is one transaction on the page's
// connection: a failure half-way writes nothing, so approving again can neither duplicate
// memos, tags, link types or links nor leave half a draft behind, and two approvals cannot
// interleave (the transaction holds the page's statement line). Work that talks to the host
// (the cover download) and the derived bookkeeping (note images, hidden-payload clean-up,
// re-embedding) runs after the commit and never fails the write.

import { inArray } from "drizzle-orm";
import { embeddings, images, vault } from "../app/ports";
import { withTransaction, type Db } from "../db/database";
import { NotFoundException, ValidationException, VaultException } from "../core/errors";
import { edge, node } from "../db/schema";
import { downloadImageToPool } from "../host/images";
import { createEdge, deleteEdge } from "../services/edge.service";
import { createEdgeType } from "../services/edgeType.service";
import { recordImage } from "../services/image.service";
import { addImpliedTag, listImpliedTags } from "../services/impliedTag.service";
import {
  createNode,
  deleteNode,
  getNode,
  isAbsoluteUrl,
  normalizeSearchTerms,
  recurrenceToRule,
  updateNode,
  type NodeChanges,
  type NodeRecord,
} from "../services/node.service";
import { addTagsToNodes, addTagToNode, removeTagFromNode } from "../services/nodeTag.service";
import { randomPaletteColor } from "../services/palette";
import { createTag, listTags } from "../services/tag.service";
import { linkKey } from "./linkKey";
import type { PersistDraftResult, PersistEditDraftResult, ReusedEntry } from "../services/ai/draftWrites";
import type { DraftClassification, EditDraft, MemoFieldEdits, NodeRef, ProposedEdgeType, ProposedTag } from "./types";

export type { PersistDraftResult, PersistEditDraftResult, ReusedEntry };

/**
 * How the write's transaction is run: by default a transaction of its own; the Drafts page
 * passes the queue's, which removes the approved item's row in the same transaction.
 */
export type RunTransaction = <T>(write: (tx: Db) => Promise<T>) => Promise<T>;

const ownTransaction: RunTransaction = (write) => withTransaction(write);

export interface PersistDraftOptions {
  /** Address of an image to set as the primary memo's cover (the capture's picture). */
  coverImageUrl?: string | null;
  runTransaction?: RunTransaction;
}


function parseDate(text: string | null | undefined): Date | null {
  if (typeof text !== "string" || !text.trim()) return null;
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? null : date;
}

const lowerTrim = (text: string) => text.trim().toLowerCase();
const blank = (text: string | null | undefined) => !text || !text.trim();

/** What the vocabulary step made: temp ids of proposed tags and link types to their new ids. */
interface Vocabulary {
  tagIds: Map<string, string>;
  edgeTypeIds: Map<string, string>;
  createdTagIds: string[];
  createdEdgeTypeIds: string[];
}

async function createVocabulary(
  tx: Db,
  tags: readonly ProposedTag[] = [],
  edgeTypes: readonly ProposedEdgeType[] = [],
  logPrefix: string,
): Promise<Vocabulary> {
  const vocabulary: Vocabulary = { tagIds: new Map(), edgeTypeIds: new Map(), createdTagIds: [], createdEdgeTypeIds: [] };
  for (const proposed of tags) {
    const row = await createTag({ name: proposed.name, description: proposed.description, colorHex: randomPaletteColor() }, tx);
    vocabulary.tagIds.set(proposed.tempId, row.id);
    vocabulary.createdTagIds.push(row.id);
  }
  for (const proposed of edgeTypes) {
    const row = await createEdgeType(
      { name: proposed.name, description: proposed.description, colorHex: randomPaletteColor() },
      tx,
    );
    vocabulary.edgeTypeIds.set(proposed.tempId, row.id);
    vocabulary.createdEdgeTypeIds.push(row.id);
  }
  for (const proposed of tags) {
    const tagId = vocabulary.tagIds.get(proposed.tempId)!;
    for (const implied of new Set(proposed.impliesTagIds)) {
      const impliedId = vocabulary.tagIds.get(implied) ?? implied;
      try {
        // A savepoint of its own: a refused implication undoes only itself.
        await addImpliedTag({ tagId, impliedId }, tx);
      } catch (error) {
        console.warn(`${logPrefix} dropping implication "${proposed.name}" implies "${implied}":`, error);
      }
    }
  }
  return vocabulary;
}

/** Ids per statement, well inside SQLite's bound-parameter budget. */
const IDS_PER_STATEMENT = 500;

/**
 * Which of `ids` are memos of the workspace now. A memo deleted while its draft waited is
 * skipped with what names it, rather than failing the whole approval on a foreign key.
 */
async function existingMemoIds(tx: Db, ids: Iterable<string>): Promise<Set<string>> {
  const wanted = [...new Set(ids)];
  const found = new Set<string>();
  for (let i = 0; i < wanted.length; i += IDS_PER_STATEMENT)
    for (const row of await tx.select({ id: node.id }).from(node).where(inArray(node.id, wanted.slice(i, i + IDS_PER_STATEMENT))))
      found.add(row.id);
  return found;
}

// ---------------------------------------------------------------------------------------------
// Classification drafts

interface DraftWrite {
  result: PersistDraftResult;
  primaryId: string | null;
  notesSet: Map<string, string | null>;
}

async function writeDraft(tx: Db, draft: DraftClassification): Promise<DraftWrite> {
  const result: PersistDraftResult = {
    createdNodeIds: [],
    matchedExistingNodeIds: [],
    enrichedNodeIds: [],
    createdEdgeIds: [],
    createdTagIds: [],
    createdEdgeTypeIds: [],
    skippedSelfEdgeCount: 0,
    skippedExistingEdgeCount: 0,
  };
  const notesSet = new Map<string, string | null>();
  const idOf = new Map<string, string>();
  let primaryId: string | null = null;
  const present = await existingMemoIds(tx, [
    ...draft.proposedNodes.flatMap((n) => (n.matchedExistingNodeId ? [n.matchedExistingNodeId] : [])),
    ...draft.proposedEdges.flatMap((e) => [e.fromRef, e.toRef]).flatMap((r) => (r.kind === "existing" ? [r.nodeId] : [])),
  ]);
  /** Temp ids of matched memos that were deleted since: they and their links are skipped. */
  const vanished = new Set<string>();

  // 1. Memos.
  for (const proposed of draft.proposedNodes) {
    let id: string;
    if (proposed.matchedExistingNodeId) {
      if (!present.has(proposed.matchedExistingNodeId)) {
        console.warn(`[persistDraft] skipping matched memo "${proposed.matchedExistingNodeId}" that no longer exists`);
        vanished.add(proposed.tempId);
        continue;
      }
      id = proposed.matchedExistingNodeId;
      result.matchedExistingNodeIds.push(id);
    } else {
      const date = parseDate(proposed.date);
      if (proposed.date && !date)
        console.warn(`[persistDraft] dropping unparseable date "${proposed.date}" on proposed node "${proposed.name}"`);
      let dateEnd = date ? parseDate(proposed.dateEnd) : null;
      if (date && dateEnd && dateEnd.getTime() < date.getTime()) {
        // An end before the start would fail the whole approval; the start alone is still true.
        console.warn(`[persistDraft] dropping end date before the date on proposed node "${proposed.name}"`);
        dateEnd = null;
      }
      let recurrenceRule: string | null = null;
      if (date && proposed.recurrence) {
        try {
          recurrenceRule = recurrenceToRule(proposed.recurrence);
        } catch (error) {
          console.warn(`[persistDraft] dropping invalid recurrence on proposed node "${proposed.name}":`, error);
        }
      }
      const row = await createNode(
        {
          name: proposed.name,
          note: proposed.note,
          date,
          dateEnd,
          recurrenceRule,
          url: proposed.url,
          location: proposed.location,
          fileReference: proposed.fileReference ?? null,
          searchTerms: proposed.searchTerms,
        },
        tx,
      );
      id = row.id;
      result.createdNodeIds.push(id);
    }
    idOf.set(proposed.tempId, id);
    if (proposed.isPrimary) primaryId = id;
  }

  // 2. Gap-filling updates of matched memos.
  for (const proposed of draft.proposedNodes) {
    const updates = proposed.proposedUpdates;
    if (!proposed.matchedExistingNodeId || !updates || vanished.has(proposed.tempId)) continue;
    const memo = await getNode(proposed.matchedExistingNodeId, tx);
    if (!memo || memo.hidden) continue;
    const changes = gapsOf(memo, updates);
    if (Object.keys(changes).length === 0) continue;
    try {
      await updateNode({ id: memo.id, ...changes }, tx);
      result.enrichedNodeIds.push(memo.id);
      if (changes.note !== undefined) notesSet.set(memo.id, changes.note);
    } catch (error) {
      console.warn(`[persistDraft] dropping enrichment updates for "${memo.name}":`, error);
    }
  }

  // 3. New vocabulary and its implications.
  const vocabulary = await createVocabulary(tx, draft.proposedTags, draft.proposedEdgeTypes, "[persistDraft]");
  result.createdTagIds = vocabulary.createdTagIds;
  result.createdEdgeTypeIds = vocabulary.createdEdgeTypeIds;

  // 4. Tags, each with the tags it implies. A tag deleted since the review is skipped rather
  // than failing the approval on the foreign key.
  const implications = await listImpliedTags(tx);
  const knownTags = new Set((await listTags(tx)).map((t) => t.id));
  for (const proposed of draft.proposedNodes) {
    const nodeId = idOf.get(proposed.tempId);
    if (!nodeId) continue;
    for (const tagId of proposed.proposedTagIds) {
      const resolved = vocabulary.tagIds.get(tagId) ?? tagId;
      if (!knownTags.has(resolved)) {
        console.warn(`[persistDraft] skipping tag "${tagId}" that no longer exists`);
        continue;
      }
      await addTagToNode({ nodeId, tagId: resolved, impliedEdges: implications }, tx);
    }
  }

  // 5. Links, once per key, never from a memo to itself; a link with a vanished end is skipped.
  const gone = (ref: NodeRef) => (ref.kind === "existing" ? !present.has(ref.nodeId) : vanished.has(ref.tempId));
  const links = draft.proposedEdges.filter((e) => {
    if (!gone(e.fromRef) && !gone(e.toRef)) return true;
    console.warn("[persistDraft] skipping a link to a memo that no longer exists");
    return false;
  });
  const resolve = (ref: NodeRef): string => {
    if (ref.kind === "existing") return ref.nodeId;
    const id = idOf.get(ref.tempId);
    if (!id) throw new Error(`Cannot persist edge: tempId "${ref.tempId}" did not resolve to a node id`);
    return id;
  };
  // Only links that start at one of the draft's sources can collide with its links.
  const sources = [...new Set(links.map((e) => resolve(e.fromRef)))];
  const stored = sources.length > 0 ? await tx.select().from(edge).where(inArray(edge.fromNodeId, sources)) : [];
  const keys = new Set(stored.map((e) => linkKey(e.fromNodeId, e.toNodeId, e.edgeTypeId)));
  for (const proposed of links) {
    const from = resolve(proposed.fromRef);
    const to = resolve(proposed.toRef);
    const typeId = vocabulary.edgeTypeIds.get(proposed.edgeTypeId) ?? proposed.edgeTypeId;
    if (from === to) {
      result.skippedSelfEdgeCount++;
      continue;
    }
    const key = linkKey(from, to, typeId);
    if (keys.has(key)) {
      result.skippedExistingEdgeCount++;
      continue;
    }
    const row = await createEdge({ fromNodeId: from, toNodeId: to, edgeTypeId: typeId }, tx);
    keys.add(key);
    result.createdEdgeIds.push(row.id);
  }
  return { result, primaryId, notesSet };
}

/** The updates that fill a gap of the memo; nothing it has is replaced. */
function gapsOf(memo: NodeRecord, updates: NonNullable<DraftClassification["proposedNodes"][number]["proposedUpdates"]>): NodeChanges {
  const changes: NodeChanges = {};
  if (updates.url && !memo.url) {
    if (isAbsoluteUrl(updates.url.trim())) changes.url = updates.url.trim();
    else console.warn(`[persistDraft] dropping unparseable update url "${updates.url}" on "${memo.name}"`);
  }
  if (!blank(updates.note) && blank(memo.note)) changes.note = updates.note!;
  const date = parseDate(updates.date);
  if (!memo.date && date) {
    changes.date = date;
    const end = parseDate(updates.dateEnd);
    if (end && end.getTime() >= date.getTime()) changes.dateEnd = end;
    if (updates.recurrence) {
      try {
        changes.recurrenceRule = recurrenceToRule(updates.recurrence);
      } catch {
        // A recurrence that does not convert leaves the date alone.
      }
    }
  }
  if (updates.location && memo.locationLat === null && memo.locationLng === null) changes.location = updates.location;
  const have = new Set(memo.searchTerms.map(lowerTrim));
  const added = (updates.addSearchTerms ?? []).filter((term) => !blank(term) && !have.has(lowerTrim(term)));
  if (added.length > 0) changes.searchTerms = [...memo.searchTerms, ...added];
  return changes;
}

async function afterCommit(notesSet: Map<string, string | null>, deleted: readonly string[], reembed: readonly string[], prefix: string) {
  for (const [id, note] of notesSet) {
    try {
      await images.get().noteChanged(id, note);
    } catch (error) {
      console.warn(`${prefix} could not update the note images of "${id}":`, error);
    }
  }
  for (const id of deleted) {
    try {
      await vault.get().store.afterNodeDeleted(id);
    } catch (error) {
      console.warn(`${prefix} could not clean hidden links to "${id}":`, error);
    }
  }
  if (reembed.length > 0) embeddings.get().queueForReembedding(reembed);
}

async function attachCover(primaryId: string, url: string): Promise<void> {
  try {
    const memo = await getNode(primaryId);
    if (!memo || memo.hidden || memo.coverImageHash) return;
    const image = await downloadImageToPool(url);
    await recordImage(image);
    await updateNode({ id: primaryId, coverImageHash: image.hash });
  } catch (error) {
    console.warn(`[persistDraft] could not attach cover image for node "${primaryId}" from ${url}:`, error);
  }
}

/** Writes a reviewed classification draft: memos, gap fills, vocabulary, tags, links, cover. */
export async function persistDraft(draft: DraftClassification, options: PersistDraftOptions = {}): Promise<PersistDraftResult> {
  const run = options.runTransaction ?? ownTransaction;
  const { result, primaryId, notesSet } = await run((tx) => writeDraft(tx, draft));
  if (options.coverImageUrl && primaryId) await attachCover(primaryId, options.coverImageUrl);
  await afterCommit(notesSet, [], [...result.createdNodeIds, ...result.enrichedNodeIds], "[persistDraft]");
  return result;
}

// ---------------------------------------------------------------------------------------------
// Edit drafts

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
        await updateNode({ id: memo.id, ...changes }, tx);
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
        await updateNode({ id: memo.id, searchTerms: next }, tx);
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
      await deleteNode(memoId, tx);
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

// ---------------------------------------------------------------------------------------------
// Reusing existing vocabulary an agent proposed again


function dedupe(ids: readonly string[]): string[] {
  return [...new Set(ids)];
}

/** Maps proposed tags and link types whose name an existing one has (case and blanks aside) to it. */
export function reconcileProposedVocabulary(
  draft: DraftClassification,
  existing: { tags: readonly { id: string; name: string }[]; edgeTypes: readonly { id: string; name: string }[] },
): { draft: DraftClassification; reusedTags: ReusedEntry[]; reusedEdgeTypes: ReusedEntry[] } {
  const proposedTags = draft.proposedTags ?? [];
  const proposedTypes = draft.proposedEdgeTypes ?? [];
  if (proposedTags.length === 0 && proposedTypes.length === 0) return { draft, reusedTags: [], reusedEdgeTypes: [] };
  const index = (records: readonly { id: string; name: string }[]) => {
    const byName = new Map<string, string>();
    for (const record of records) if (!byName.has(lowerTrim(record.name))) byName.set(lowerTrim(record.name), record.id);
    return byName;
  };
  const tagsByName = index(existing.tags);
  const typesByName = index(existing.edgeTypes);
  const map = new Map<string, string>();
  const reusedTags: ReusedEntry[] = [];
  const reusedEdgeTypes: ReusedEntry[] = [];
  const keptTags = proposedTags.filter((t) => {
    const existingId = tagsByName.get(lowerTrim(t.name));
    if (!existingId) return true;
    map.set(t.tempId, existingId);
    reusedTags.push({ tempId: t.tempId, name: t.name, existingId });
    return false;
  });
  const keptTypes = proposedTypes.filter((t) => {
    const existingId = typesByName.get(lowerTrim(t.name));
    if (!existingId) return true;
    map.set(t.tempId, existingId);
    reusedEdgeTypes.push({ tempId: t.tempId, name: t.name, existingId });
    return false;
  });
  if (map.size === 0) return { draft, reusedTags, reusedEdgeTypes };
  const mapped = (id: string) => map.get(id) ?? id;
  const next: DraftClassification = {
    ...draft,
    proposedNodes: draft.proposedNodes.map((n) => ({ ...n, proposedTagIds: dedupe(n.proposedTagIds.map(mapped)) })),
    proposedEdges: draft.proposedEdges.map((e) => ({ ...e, edgeTypeId: mapped(e.edgeTypeId) })),
  };
  if (draft.proposedTags) next.proposedTags = keptTags.map((t) => ({ ...t, impliesTagIds: dedupe(t.impliesTagIds.map(mapped)) }));
  if (draft.proposedEdgeTypes) next.proposedEdgeTypes = keptTypes;
  return { draft: next, reusedTags, reusedEdgeTypes };
}
