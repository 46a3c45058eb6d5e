// Writing an approved classification draft: memos (new or matched), gap fills of matched memos,
// new vocabulary, tags with the tags they imply, links, then the cover after the commit.

import { inArray } from "drizzle-orm";
import type { Db } from "../db/database";
import { edge } from "../db/schema";
import { downloadImageToPool } from "../host/images";
import { createEdge } from "../services/edge.service";
import { recordImage } from "../services/image.service";
import { listImpliedTags } from "../services/impliedTag.service";
import { createNode, getNode, isAbsoluteUrl, recurrenceToRule, updateNode, updateNodeRow, type NodeChanges, type NodeRecord } from "../services/node.service";
import { addTagToNode } from "../services/nodeTag.service";
import { listTags } from "../services/tag.service";
import { linkKey } from "./linkKey";
import { afterCommit, blank, createVocabulary, existingMemoIds, lowerTrim, ownTransaction, parseDate, type RunTransaction } from "./persistCommon";
import type { DraftClassification, NodeRef } from "./types";
import type { PersistDraftResult } from "../services/ai/draftWrites";

export type { PersistDraftResult };

export interface PersistDraftOptions {
  /** Address of an image to set as the primary memo's cover (the capture's picture). */
  coverImageUrl?: string | null;
  runTransaction?: RunTransaction;
}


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
      await updateNodeRow({ id: memo.id, ...changes }, tx);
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
