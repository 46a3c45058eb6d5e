// Vocabulary suggestions: new tags and link types with the exact places they apply to, for a
// classification draft or for memos with their pending edits, and folding accepted ones in.
// The passes need the classifier slot only; their ids are not checked against the vocabulary
// (applying ignores what does not fit).

import { z } from "zod";
import type { CapturedContext } from "../services/capturedContext";
import { listEdgeTypes } from "../services/edgeType.service";
import { listImpliedTags } from "../services/impliedTag.service";
import { listNodes } from "../services/node.service";
import { listTags } from "../services/tag.service";
import { isPassThrough, providerFailure } from "./classifier";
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
} from "../services/ai/classifierTypes";
import { AiSlotNotConfiguredException } from "../services/ai/errors";
import { inspectNode, type NodeDetail } from "../services/ai/graphTools";
import { buildLlmFromSlot, resolveSlot } from "./slots";
import {
  DRAFT_SUGGESTION_SYSTEM_PROMPT,
  draftSuggestionUserPrompt,
  EDIT_SUGGESTION_SYSTEM_PROMPT,
  editSuggestionUserPrompt,
  SUGGESTIONS_RESPONSE_SCHEMA,
  type MemoAfterEdits,
} from "./suggestionsPrompts";
import type { LlmAdapter } from "../services/ai/types";
import { parseShape, proposedEdgeTypeShape, proposedTagShape } from "../services/ai/validation";

export const SUGGESTION_MESSAGES = {
  providerFailed: "LLM provider failed during vocabulary suggestion",
  shape: "AI vocabulary-suggestion response did not match the expected shape",
  noTools: (name: string) => `The suggestion pass exposes no tools (model called "${name}")`,
} as const;

const UNKNOWN_NAME = "(unknown)";

const nodeRef = z.discriminatedUnion("kind", [
  z.object({ kind: z.literal("temp"), tempId: z.string().min(1) }),
  z.object({ kind: z.literal("existing"), nodeId: z.string().min(1) }),
]);

export const suggestionsShape = z.object({
  suggestedTags: z.array(
    proposedTagShape.extend({ applyToNodeTempIds: z.array(z.string().min(1)), rationale: z.string().nullable() }),
  ),
  suggestedEdgeTypes: z.array(
    proposedEdgeTypeShape.extend({
      applyToEdges: z.array(z.object({ fromRef: nodeRef, toRef: nodeRef })),
      rationale: z.string().nullable(),
    }),
  ),
});

export interface DraftSuggestionInput {
  context?: CapturedContext;
  draft: DraftClassification;
  signal?: AbortSignal;
}

export interface EditSuggestionInput {
  memoIds: readonly string[];
  editDraft: EditDraft;
  signal?: AbortSignal;
}

async function classifierClient(): Promise<LlmAdapter> {
  const resolution = await resolveSlot("classifier");
  if (!resolution.ok) throw new AiSlotNotConfiguredException("classifier", resolution.missing);
  return buildLlmFromSlot(resolution.config, resolution.apiKey);
}

async function runPass(llm: LlmAdapter, systemPrompt: string, userPrompt: string, signal?: AbortSignal): Promise<VocabularySuggestions> {
  let answer: unknown;
  try {
    answer = await llm.runWithTools({
      systemPrompt,
      userPrompt,
      tools: [],
      responseSchema: SUGGESTIONS_RESPONSE_SCHEMA,
      onToolCall: async (name) => {
        throw new Error(SUGGESTION_MESSAGES.noTools(name));
      },
      signal,
    });
  } catch (error) {
    if (isPassThrough(error)) throw error;
    throw providerFailure(SUGGESTION_MESSAGES.providerFailed, llm, error);
  }
  return parseShape(suggestionsShape, answer, SUGGESTION_MESSAGES.shape);
}

export async function suggestVocabularyForDraft(input: DraftSuggestionInput): Promise<VocabularySuggestions> {
  const llm = await classifierClient();
  const [tags, edgeTypes, implications] = await Promise.all([listTags(), listEdgeTypes(), listImpliedTags()]);
  const userPrompt = draftSuggestionUserPrompt({ draft: input.draft, context: input.context, tags, edgeTypes, implications });
  return runPass(llm, DRAFT_SUGGESTION_SYSTEM_PROMPT, userPrompt, input.signal);
}

/** The memo as it will be once the edit draft applies: its tags and its outgoing links. */
export function memoAfterEdits(
  detail: NodeDetail,
  editDraft: EditDraft,
  tagNames: ReadonlyMap<string, string>,
  typeNames: ReadonlyMap<string, string>,
  memoNames: ReadonlyMap<string, string>,
): MemoAfterEdits {
  const edits = editDraft.memoEdits.filter((e) => e.memoId === detail.nodeId);
  const removed = new Set(edits.flatMap((e) => e.removeTagIds));
  const tagIds = [...new Set([...detail.tagIds.filter((id) => !removed.has(id)), ...edits.flatMap((e) => e.addTagIds)])];
  const removedLinks = new Set(editDraft.removeLinks.map((l) => l.linkId));
  const nameOf = (id: string) => memoNames.get(id) ?? UNKNOWN_NAME;
  const links = [
    ...detail.edges
      .filter((e) => e.direction === "outgoing" && !removedLinks.has(e.edgeId))
      .map((e) => ({ typeName: e.edgeTypeName, otherName: nameOf(e.otherNodeId) })),
    ...editDraft.addLinks
      .filter((l) => l.fromMemoId === detail.nodeId)
      .map((l) => ({ typeName: typeNames.get(l.edgeTypeId) ?? l.edgeTypeId, otherName: nameOf(l.toMemoId) })),
  ];
  return {
    memoId: detail.nodeId,
    name: detail.name,
    note: detail.note,
    tagNames: tagIds.map((id) => tagNames.get(id) ?? id),
    links,
  };
}

export async function suggestVocabularyForEdits(input: EditSuggestionInput): Promise<VocabularySuggestions> {
  const llm = await classifierClient();
  const [tags, edgeTypes, implications, memos] = await Promise.all([
    listTags(),
    listEdgeTypes(),
    listImpliedTags(),
    listNodes({ includeHidden: false }),
  ]);
  const memoNames = new Map(memos.map((m) => [m.id, m.name]));
  const tagNames = new Map(tags.map((t) => [t.id, t.name]));
  for (const t of input.editDraft.proposedTags ?? []) if (!tagNames.has(t.tempId)) tagNames.set(t.tempId, t.name);
  const typeNames = new Map(edgeTypes.map((t) => [t.id, t.name]));
  for (const t of input.editDraft.proposedEdgeTypes ?? []) if (!typeNames.has(t.tempId)) typeNames.set(t.tempId, t.name);
  const ids = [...new Set(input.memoIds)].filter((id) => memoNames.has(id));
  const details = (await Promise.all(ids.map((nodeId) => inspectNode({ nodeId })))).filter((d): d is NodeDetail => d !== null);
  const described = details.map((d) => memoAfterEdits(d, input.editDraft, tagNames, typeNames, memoNames));
  const userPrompt = editSuggestionUserPrompt({ memos: described, tags, edgeTypes, implications });
  return runPass(llm, EDIT_SUGGESTION_SYSTEM_PROMPT, userPrompt, input.signal);
}

// ---------------------------------------------------------------------------------------------
// Folding accepted suggestions in.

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
