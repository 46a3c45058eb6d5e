// The review of a classification draft as data: the user's edits (`ReviewState`), the edited
// draft they make and its counts. The components only show and toggle; every rule is here.

import { linkKey } from "./linkKey";
import type { DraftClassification, NodeRef, ProposedEdge, ProposedNode, ProposedUpdates } from "./types";

export interface ReviewState {
  removedNodes: Set<string>;
  removedEdges: Set<number>;
  removedTags: Map<string, Set<string>>;
  addedTags: Map<string, Set<string>>;
  removedSearchTerms: Map<string, Set<string>>;
  removedUpdates: Map<string, Set<string>>;
  addedEdges: ProposedEdge[];
}

export interface ReviewCounts {
  newMemos: number;
  newLinks: number;
  tagAdditions: number;
  updatedMemos: number;
}

export function emptyReviewState(): ReviewState {
  return {
    removedNodes: new Set(),
    removedEdges: new Set(),
    removedTags: new Map(),
    addedTags: new Map(),
    removedSearchTerms: new Map(),
    removedUpdates: new Map(),
    addedEdges: [],
  };
}

const setOf = <K, V>(map: Map<K, Set<V>>, key: K): Set<V> => map.get(key) ?? new Set<V>();

function toggled<T>(set: Set<T>, value: T): Set<T> {
  const next = new Set(set);
  if (next.has(value)) next.delete(value);
  else next.add(value);
  return next;
}

function toggledIn<K, V>(map: Map<K, Set<V>>, key: K, value: V): Map<K, Set<V>> {
  const next = new Map(map);
  next.set(key, toggled(setOf(map, key), value));
  return next;
}

// ---------------------------------------------------------------------------------------------
// Editing actions (each answers a new state)

export const toggleNode = (s: ReviewState, tempId: string): ReviewState => ({ ...s, removedNodes: toggled(s.removedNodes, tempId) });
export const toggleEdge = (s: ReviewState, index: number): ReviewState => ({ ...s, removedEdges: toggled(s.removedEdges, index) });
export const toggleSearchTerm = (s: ReviewState, tempId: string, term: string): ReviewState => ({
  ...s,
  removedSearchTerms: toggledIn(s.removedSearchTerms, tempId, term),
});
export const toggleUpdate = (s: ReviewState, tempId: string, key: string): ReviewState => ({
  ...s,
  removedUpdates: toggledIn(s.removedUpdates, tempId, key),
});
export const toggleProposedTag = (s: ReviewState, tempId: string, tagId: string): ReviewState => ({
  ...s,
  removedTags: toggledIn(s.removedTags, tempId, tagId),
});

export function removeAddedTag(s: ReviewState, tempId: string, tagId: string): ReviewState {
  const added = new Set(setOf(s.addedTags, tempId));
  added.delete(tagId);
  return { ...s, addedTags: new Map(s.addedTags).set(tempId, added) };
}

/** Adding a dropped proposed tag un-drops it; an added one stays; any other joins the added. */
export function addTag(s: ReviewState, memo: ProposedNode, tagId: string): ReviewState {
  if (memo.proposedTagIds.includes(tagId)) {
    if (!setOf(s.removedTags, memo.tempId).has(tagId)) return s;
    return toggleProposedTag(s, memo.tempId, tagId);
  }
  if (setOf(s.addedTags, memo.tempId).has(tagId)) return s;
  return { ...s, addedTags: new Map(s.addedTags).set(memo.tempId, new Set([...setOf(s.addedTags, memo.tempId), tagId])) };
}

const sameRef = (a: NodeRef, b: NodeRef) =>
  a.kind === b.kind && (a.kind === "temp" ? a.tempId === (b as { tempId: string }).tempId : a.nodeId === (b as { nodeId: string }).nodeId);

export function addLink(s: ReviewState, fromRef: NodeRef, edgeTypeId: string, toRef: NodeRef): ReviewState {
  if (sameRef(fromRef, toRef)) return s;
  if (s.addedEdges.some((e) => sameRef(e.fromRef, fromRef) && sameRef(e.toRef, toRef) && e.edgeTypeId === edgeTypeId)) return s;
  return { ...s, addedEdges: [...s.addedEdges, { fromRef, toRef, edgeTypeId, rationale: null }] };
}

export function removeAddedLink(s: ReviewState, index: number): ReviewState {
  return { ...s, addedEdges: s.addedEdges.filter((_, i) => i !== index) };
}

/** Everything kept: the memos and proposed links the user did not drop. */
export function allKept(draft: DraftClassification, s: ReviewState): boolean {
  return s.removedNodes.size === 0 && s.removedEdges.size === 0 && draft.proposedNodes.length + draft.proposedEdges.length > 0;
}

export function toggleAll(draft: DraftClassification, s: ReviewState): ReviewState {
  if (s.removedNodes.size > 0 || s.removedEdges.size > 0) return { ...s, removedNodes: new Set(), removedEdges: new Set() };
  return {
    ...s,
    removedNodes: new Set(draft.proposedNodes.map((n) => n.tempId)),
    removedEdges: new Set(draft.proposedEdges.map((_, i) => i)),
  };
}

// ---------------------------------------------------------------------------------------------
// Derivations

/** The graph id a reference stands for: an existing memo, or a temp memo matched to one. */
export function resolvedEnd(draft: DraftClassification, ref: NodeRef): string | null {
  if (ref.kind === "existing") return ref.nodeId;
  return draft.proposedNodes.find((n) => n.tempId === ref.tempId)?.matchedExistingNodeId ?? null;
}

const touchesDropped = (s: ReviewState, e: ProposedEdge) =>
  (e.fromRef.kind === "temp" && s.removedNodes.has(e.fromRef.tempId)) || (e.toRef.kind === "temp" && s.removedNodes.has(e.toRef.tempId));

/** Whether both ends are memos of the graph that the link already joins with that type. */
export function linkExists(draft: DraftClassification, e: ProposedEdge, existingLinkKeys: ReadonlySet<string>): boolean {
  const from = resolvedEnd(draft, e.fromRef);
  const to = resolvedEnd(draft, e.toRef);
  return from !== null && to !== null && existingLinkKeys.has(linkKey(from, to, e.edgeTypeId));
}

export function isCascadeDropped(s: ReviewState, e: ProposedEdge): boolean {
  return touchesDropped(s, e);
}

function updatesKept(updates: ProposedUpdates, refused: ReadonlySet<string>): ProposedUpdates | null {
  const next: ProposedUpdates = { ...updates };
  if (refused.has("note")) next.note = null;
  if (refused.has("url")) next.url = null;
  if (refused.has("location")) next.location = null;
  if (refused.has("time")) {
    next.date = null;
    next.dateEnd = null;
    next.recurrence = null;
  }
  next.addSearchTerms = (updates.addSearchTerms ?? []).filter((term) => !refused.has(`term:${term}`));
  const empty = !next.note && !next.url && !next.date && !next.location && next.addSearchTerms.length === 0;
  return empty ? null : next;
}

function keptTags(memo: ProposedNode, s: ReviewState): string[] {
  const removed = setOf(s.removedTags, memo.tempId);
  const kept = memo.proposedTagIds.filter((id) => !removed.has(id));
  for (const id of setOf(s.addedTags, memo.tempId)) if (!kept.includes(id)) kept.push(id);
  return kept;
}

/** The draft as the review leaves it (what approving writes). */
export function buildEditedDraft(draft: DraftClassification, s: ReviewState, existingLinkKeys: ReadonlySet<string>): DraftClassification {
  const proposedNodes = draft.proposedNodes
    .filter((n) => !s.removedNodes.has(n.tempId))
    .map((memo) => {
      const removedTerms = setOf(s.removedSearchTerms, memo.tempId);
      const next: ProposedNode = {
        ...memo,
        proposedTagIds: keptTags(memo, s),
        searchTerms: memo.searchTerms.filter((term) => !removedTerms.has(term)),
      };
      if (memo.proposedUpdates) next.proposedUpdates = updatesKept(memo.proposedUpdates, setOf(s.removedUpdates, memo.tempId));
      return next;
    });
  const proposedEdges = [...draft.proposedEdges.filter((_, i) => !s.removedEdges.has(i)), ...s.addedEdges].filter(
    (e) => !touchesDropped(s, e) && !linkExists(draft, e, existingLinkKeys),
  );

  const edited: DraftClassification = { proposedNodes, proposedEdges };
  const proposedTags = draft.proposedTags ?? [];
  if (proposedTags.length > 0) {
    const byTemp = new Map(proposedTags.map((t) => [t.tempId, t]));
    const used = new Set<string>();
    const queue = proposedNodes.flatMap((n) => n.proposedTagIds).filter((id) => byTemp.has(id));
    while (queue.length > 0) {
      const id = queue.pop()!;
      if (used.has(id)) continue;
      used.add(id);
      for (const implied of byTemp.get(id)!.impliesTagIds) if (byTemp.has(implied)) queue.push(implied);
    }
    const kept = proposedTags.filter((t) => used.has(t.tempId));
    if (kept.length > 0) edited.proposedTags = kept;
  }
  const types = (draft.proposedEdgeTypes ?? []).filter((t) => proposedEdges.some((e) => e.edgeTypeId === t.tempId));
  if (types.length > 0) edited.proposedEdgeTypes = types;
  return edited;
}

/** The four figures the approve button shows. */
export function reviewCounts(
  draft: DraftClassification,
  s: ReviewState,
  existingLinkKeys: ReadonlySet<string>,
  tagsOfMatchedMemos: ReadonlyMap<string, ReadonlySet<string>>,
  matchedMemos: ReadonlyMap<string, MatchedMemo>,
): ReviewCounts {
  const kept = draft.proposedNodes.filter((n) => !s.removedNodes.has(n.tempId));
  const newMemos = kept.filter((n) => !n.matchedExistingNodeId).length;
  const links = [...draft.proposedEdges.filter((_, i) => !s.removedEdges.has(i)), ...s.addedEdges].filter((e) => !touchesDropped(s, e));
  const newLinks = links.filter((e) => {
    const from = resolvedEnd(draft, e.fromRef);
    const to = resolvedEnd(draft, e.toRef);
    if (from !== null && from === to) return false;
    return !linkExists(draft, e, existingLinkKeys);
  }).length;
  let tagAdditions = 0;
  let updatedMemos = 0;
  for (const memo of kept) {
    const id = memo.matchedExistingNodeId;
    if (!id) continue;
    const has = tagsOfMatchedMemos.get(id) ?? new Set<string>();
    tagAdditions += keptTags(memo, s).filter((tag) => !has.has(tag)).length;
    const existing = matchedMemos.get(id);
    if (existing && memo.proposedUpdates) {
      const refused = setOf(s.removedUpdates, memo.tempId);
      if (gapUpdates(memo.proposedUpdates, existing).some((u) => !refused.has(u.key))) updatedMemos++;
    }
  }
  return { newMemos, newLinks, tagAdditions, updatedMemos };
}

/** What the review needs of a matched memo to tell its gaps. */
export interface MatchedMemo {
  id: string;
  name: string;
  note: string | null;
  url: string | null;
  date: Date | null;
  locationLat: number | null;
  locationLng: number | null;
  searchTerms: string[];
}

export interface GapUpdate {
  key: string;
  label: string;
  value: string;
}

const shownValue = (text: string) => {
  const flat = text.replace(/\s+/g, " ").trim();
  return flat.length > 160 ? `${flat.slice(0, 160)}…` : flat;
};

/** The gap-filling updates of a matched memo, in the order the review lists them. */
export function gapUpdates(updates: ProposedUpdates, memo: MatchedMemo, describeTime?: (date: string) => string): GapUpdate[] {
  const out: GapUpdate[] = [];
  if (updates.note && (!memo.note || !memo.note.trim())) out.push({ key: "note", label: "note", value: shownValue(updates.note) });
  if (updates.url && !memo.url) out.push({ key: "url", label: "url", value: shownValue(updates.url) });
  if (updates.date && !Number.isNaN(new Date(updates.date).getTime()) && !memo.date)
    out.push({ key: "time", label: "time", value: shownValue(describeTime ? describeTime(updates.date) : updates.date) });
  if (updates.location && memo.locationLat === null && memo.locationLng === null)
    out.push({ key: "location", label: "location", value: shownValue(updates.location.label ?? `${updates.location.lat}, ${updates.location.lng}`) });
  const have = new Set(memo.searchTerms.map((t) => t.toLowerCase()));
  for (const term of updates.addSearchTerms ?? []) {
    const trimmed = term.trim();
    if (trimmed && !have.has(trimmed.toLowerCase())) out.push({ key: `term:${term}`, label: "search term", value: shownValue(trimmed) });
  }
  return out;
}
