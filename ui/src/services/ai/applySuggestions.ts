// Folding accepted vocabulary suggestions into a classification draft or an edit draft: the
// accepted tags and link types join the draft's vocabulary where they apply; what does not fit
// is ignored.

import type {
  DraftClassification,
  EditDraft,
  MemoEdit,
  NodeRef,
  ProposedEdgeType,
  ProposedTag,
  SuggestedEdgeType,
  SuggestedTag,
  VocabularySuggestions,
} from "./classifierTypes";

interface Accepted {
  tags: SuggestedTag[];
  edgeTypes: SuggestedEdgeType[];
}

function accepted(suggestions: VocabularySuggestions, tagIds: Iterable<string>, edgeTypeIds: Iterable<string>): Accepted {
  const tagSet = new Set(tagIds);
  const typeSet = new Set(edgeTypeIds);
  return {
    tags: suggestions.suggestedTags.filter((t) => tagSet.has(t.tempId)),
    edgeTypes: suggestions.suggestedEdgeTypes.filter((t) => typeSet.has(t.tempId)),
  };
}

/**
 * The accepted tags that some memo reaches, directly or through implications among them; each
 * keeps only implications of existing tags or of other accepted tags (a declined suggestion
 * never becomes a tag).
 */
function reachedTags(suggestions: VocabularySuggestions, chosen: Accepted, usedTagIds: Iterable<string>): ProposedTag[] {
  const acceptedIds = new Set(chosen.tags.map((t) => t.tempId));
  const declined = new Set(suggestions.suggestedTags.map((t) => t.tempId).filter((id) => !acceptedIds.has(id)));
  const tags = chosen.tags.map((t) => ({
    tempId: t.tempId,
    name: t.name,
    description: t.description,
    impliesTagIds: t.impliesTagIds.filter((id) => !declined.has(id) && id !== t.tempId),
  }));
  const byId = new Map(tags.map((t) => [t.tempId, t]));
  const reached = new Set<string>();
  const queue = [...usedTagIds].filter((id) => byId.has(id));
  while (queue.length > 0) {
    const id = queue.pop()!;
    if (reached.has(id)) continue;
    reached.add(id);
    for (const implied of byId.get(id)!.impliesTagIds) if (byId.has(implied)) queue.push(implied);
  }
  return tags.filter((t) => reached.has(t.tempId));
}

function usedEdgeTypes(chosen: Accepted, usedTypeIds: ReadonlySet<string>): ProposedEdgeType[] {
  return chosen.edgeTypes
    .filter((t) => usedTypeIds.has(t.tempId))
    .map((t) => ({ tempId: t.tempId, name: t.name, description: t.description }));
}

/** Vocabulary the draft already proposed stays; accepted suggestions join it. */
function merged<T extends { tempId: string }>(before: readonly T[] | undefined, added: readonly T[]): T[] {
  const have = new Set((before ?? []).map((t) => t.tempId));
  return [...(before ?? []), ...added.filter((t) => !have.has(t.tempId))];
}

const sameRef = (a: NodeRef, b: NodeRef) =>
  a.kind === b.kind && (a.kind === "temp" ? a.tempId === (b as typeof a).tempId : a.nodeId === (b as typeof a).nodeId);

export function applySuggestionsToDraft(
  draft: DraftClassification,
  suggestions: VocabularySuggestions,
  acceptedTags: Iterable<string>,
  acceptedEdgeTypes: Iterable<string>,
  /** The memos of the workspace among the pairs' existing ends; a pair naming another is ignored. */
  existingMemoIds?: ReadonlySet<string>,
): DraftClassification {
  const chosen = accepted(suggestions, acceptedTags, acceptedEdgeTypes);
  const nodes = draft.proposedNodes.map((m) => ({ ...m, proposedTagIds: [...m.proposedTagIds] }));
  const byTemp = new Map(nodes.map((m) => [m.tempId, m]));
  for (const tag of chosen.tags)
    for (const tempId of tag.applyToNodeTempIds) {
      const memo = byTemp.get(tempId);
      if (memo && !memo.proposedTagIds.includes(tag.tempId)) memo.proposedTagIds.push(tag.tempId);
    }

  const edges = draft.proposedEdges.map((e) => ({ ...e }));
  const known = (ref: NodeRef) =>
    ref.kind === "existing" ? !existingMemoIds || existingMemoIds.has(ref.nodeId) : byTemp.has(ref.tempId);
  for (const type of chosen.edgeTypes)
    for (const pair of type.applyToEdges) {
      if (!known(pair.fromRef) || !known(pair.toRef)) continue;
      const link = edges.find((e) => sameRef(e.fromRef, pair.fromRef) && sameRef(e.toRef, pair.toRef));
      if (link) link.edgeTypeId = type.tempId;
      else edges.push({ fromRef: pair.fromRef, toRef: pair.toRef, edgeTypeId: type.tempId, rationale: type.rationale });
    }

  const proposedTags = reachedTags(
    suggestions,
    chosen,
    nodes.flatMap((m) => m.proposedTagIds),
  );
  const proposedEdgeTypes = usedEdgeTypes(chosen, new Set(edges.map((e) => e.edgeTypeId)));
  return {
    ...draft,
    proposedNodes: nodes,
    proposedEdges: edges,
    proposedTags: merged(draft.proposedTags, proposedTags),
    proposedEdgeTypes: merged(draft.proposedEdgeTypes, proposedEdgeTypes),
  };
}

export function applySuggestionsToEditDraft(
  editDraft: EditDraft,
  suggestions: VocabularySuggestions,
  acceptedTags: Iterable<string>,
  acceptedEdgeTypes: Iterable<string>,
  /** The memos of the workspace; a pair or a tag naming another is ignored. */
  existingMemoIds?: ReadonlySet<string>,
): EditDraft {
  const chosen = accepted(suggestions, acceptedTags, acceptedEdgeTypes);
  const memoEdits: MemoEdit[] = editDraft.memoEdits.map((e) => ({ ...e, addTagIds: [...e.addTagIds] }));
  for (const tag of chosen.tags)
    for (const memoId of tag.applyToNodeTempIds) {
      if (existingMemoIds && !existingMemoIds.has(memoId)) continue;
      let edit = memoEdits.find((e) => e.memoId === memoId);
      if (!edit) {
        edit = { memoId, addTagIds: [], removeTagIds: [], addSearchTerms: [], removeSearchTerms: [] };
        memoEdits.push(edit);
      }
      if (!edit.addTagIds.includes(tag.tempId)) edit.addTagIds.push(tag.tempId);
    }

  const addLinks = editDraft.addLinks.map((l) => ({ ...l }));
  for (const type of chosen.edgeTypes)
    for (const { fromRef, toRef } of type.applyToEdges) {
      if (fromRef.kind !== "existing" || toRef.kind !== "existing") continue;
      if (existingMemoIds && (!existingMemoIds.has(fromRef.nodeId) || !existingMemoIds.has(toRef.nodeId))) continue;
      const link = addLinks.find((l) => l.fromMemoId === fromRef.nodeId && l.toMemoId === toRef.nodeId);
      if (link) link.edgeTypeId = type.tempId;
      else addLinks.push({ fromMemoId: fromRef.nodeId, toMemoId: toRef.nodeId, edgeTypeId: type.tempId, rationale: type.rationale });
    }

  const proposedTags = reachedTags(
    suggestions,
    chosen,
    memoEdits.flatMap((e) => e.addTagIds),
  );
  const proposedEdgeTypes = usedEdgeTypes(chosen, new Set(addLinks.map((l) => l.edgeTypeId)));
  return {
    ...editDraft,
    memoEdits,
    addLinks,
    proposedTags: merged(editDraft.proposedTags, proposedTags),
    proposedEdgeTypes: merged(editDraft.proposedEdgeTypes, proposedEdgeTypes),
  };
}
