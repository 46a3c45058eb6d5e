// What a review reads from the workspace, and the per-item keep of the user's review edits
// (for the life of the page; a replaced draft starts a fresh review).

import { listEdgeTypes, type EdgeTypeRecord } from "../services/edgeType.service";
import { asc, inArray, ne } from "drizzle-orm";
import { db } from "../db/database";
import { edge, node } from "../db/schema";
import { getNode, listTagsOfNode, type NodeRecord } from "../services/node.service";
import { listTags, type TagRecord } from "../services/tag.service";
import { linkKey } from "./linkKey";
import { buildEditedDraft, emptyReviewState, reviewCounts, type ReviewCounts, type ReviewState } from "./review";
import type { DraftClassification } from "./types";

export interface ReviewData {
  tags: TagRecord[];
  edgeTypes: EdgeTypeRecord[];
  /** Memos the draft refers to (matched memos and existing link ends), by id. */
  memos: Map<string, NodeRecord>;
  tagsOfMatched: Map<string, TagRecord[]>;
  linkKeys: Set<string>;
  visible: VisibleMemo[];
  /** Visible memos of the same name as a new proposed memo, by its tempId. */
  duplicates: Map<string, Duplicates>;
}

/** What a review needs of every visible memo: the link choosers, link ends and duplicates. */
export type VisibleMemo = Pick<NodeRecord, "id" | "name" | "url" | "locationLabel" | "searchTerms">;

export interface Duplicates {
  /** The note is read only for the matches the review shows. */
  matches: (VisibleMemo & { note: string | null })[];
  /** Tags of the matches the review shows (the first three). */
  tags: Map<string, TagRecord[]>;
}

const SHOWN_DUPLICATES = 3;
const folded = (text: string) => text.trim().toLowerCase();

/** For each new proposed memo with a name, the visible memos named so or with it as a search term. */
export function findDuplicates<M extends VisibleMemo>(draft: DraftClassification, visible: readonly M[]): Map<string, M[]> {
  const wanted = new Map<string, string[]>();
  for (const n of draft.proposedNodes) {
    const name = folded(n.name);
    if (n.matchedExistingNodeId || !name) continue;
    wanted.set(name, [...(wanted.get(name) ?? []), n.tempId]);
  }
  const out = new Map<string, M[]>();
  if (wanted.size === 0) return out;
  for (const memo of visible) {
    const hits = new Set<string>();
    if (wanted.has(folded(memo.name))) hits.add(folded(memo.name));
    for (const term of memo.searchTerms ?? []) if (wanted.has(folded(term))) hits.add(folded(term));
    for (const name of hits) for (const tempId of wanted.get(name)!) out.set(tempId, [...(out.get(tempId) ?? []), memo]);
  }
  return out;
}

function referencedIds(draft: DraftClassification): string[] {
  const ids = new Set<string>();
  for (const n of draft.proposedNodes) if (n.matchedExistingNodeId) ids.add(n.matchedExistingNodeId);
  for (const e of draft.proposedEdges) {
    if (e.fromRef.kind === "existing") ids.add(e.fromRef.nodeId);
    if (e.toRef.kind === "existing") ids.add(e.toRef.nodeId);
  }
  return [...ids];
}

/** What a review's counts read: the memos the draft names, their tags, the links that may exist. */
type CountData = Pick<ReviewData, "memos" | "tagsOfMatched" | "linkKeys">;

async function loadCountData(draft: DraftClassification): Promise<CountData> {
  const referenced = referencedIds(draft);
  // Only links that start at a memo of the graph the draft names can already exist; reading
  // just those keeps a review of a large workspace quick.
  const edges = referenced.length > 0 ? await db().select().from(edge).where(inArray(edge.fromNodeId, referenced)) : [];
  const memos = new Map<string, NodeRecord>();
  for (const id of referenced) {
    const memo = await getNode(id);
    if (memo) memos.set(id, memo);
  }
  const tagsOfMatched = new Map<string, TagRecord[]>();
  for (const n of draft.proposedNodes)
    if (n.matchedExistingNodeId && memos.has(n.matchedExistingNodeId))
      tagsOfMatched.set(n.matchedExistingNodeId, await listTagsOfNode(n.matchedExistingNodeId));
  return { memos, tagsOfMatched, linkKeys: new Set(edges.map((e) => linkKey(e.fromNodeId, e.toNodeId, e.edgeTypeId))) };
}

export async function loadReviewData(draft: DraftClassification): Promise<ReviewData> {
  const [counted, tags, edgeTypes, visible] = await Promise.all([
    loadCountData(draft),
    listTags(),
    listEdgeTypes(),
    // Only the columns a review shows: a large workspace's notes stay in the database.
    db()
      .select({ id: node.id, name: node.name, url: node.url, locationLabel: node.locationLabel, searchTerms: node.searchTerms })
      .from(node)
      .where(ne(node.hidden, true))
      .orderBy(asc(node.name), asc(node.id)),
  ]);
  const duplicates = new Map<string, Duplicates>();
  for (const [tempId, matches] of findDuplicates(draft, visible)) {
    const shownTags = new Map<string, TagRecord[]>();
    const withNotes: Duplicates["matches"] = [];
    for (const [i, m] of matches.entries()) {
      if (i >= SHOWN_DUPLICATES) {
        withNotes.push({ ...m, note: null });
        continue;
      }
      shownTags.set(m.id, await listTagsOfNode(m.id));
      withNotes.push({ ...m, note: (await getNode(m.id))?.note ?? null });
    }
    duplicates.set(tempId, { matches: withNotes, tags: shownTags });
  }
  return { tags, edgeTypes, ...counted, duplicates, visible };
}

export function countsFor(draft: DraftClassification, state: ReviewState, data: CountData): ReviewCounts {
  const tagSets = new Map([...data.tagsOfMatched].map(([id, tags]) => [id, new Set(tags.map((t) => t.id))]));
  return reviewCounts(draft, state, data.linkKeys, tagSets, data.memos);
}

// ---------------------------------------------------------------------------------------------
// The keep

const kept = new Map<string, { draft: DraftClassification; state: ReviewState }>();

export function keptReviewState(itemId: string, draft: DraftClassification): ReviewState {
  const entry = kept.get(itemId);
  return entry && entry.draft === draft ? entry.state : emptyReviewState();
}

export function keepReviewState(itemId: string, draft: DraftClassification, state: ReviewState): void {
  kept.set(itemId, { draft, state });
}

export function forgetReviewState(itemId: string): void {
  kept.delete(itemId);
}

/**
 * The edited draft and counts of an item from its kept review (the quick approve's input). It
 * reads only what the counts need: not the workspace's visible memos a review lists.
 */
export async function editedDraftForItem(itemId: string, draft: DraftClassification): Promise<{ draft: DraftClassification; counts: ReviewCounts }> {
  const state = keptReviewState(itemId, draft);
  const data = await loadCountData(draft);
  return { draft: buildEditedDraft(draft, state, data.linkKeys), counts: countsFor(draft, state, data) };
}
