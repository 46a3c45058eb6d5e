// Vocabulary suggestions: new tags and link types with the exact places they apply to, for a
// classification draft or for memos with their pending edits (services/ai/applySuggestions.ts
// folds accepted ones in).
// The passes need the classifier slot only; their ids are not checked against the vocabulary
// (applying ignores what does not fit).

import { z } from "../../core/validator";
import type { CapturedContext } from "../../services/capturedContext";
import { listEdgeTypes } from "../../services/edgeType.service";
import { listImpliedTags } from "../../services/impliedTag.service";
import { listNodes } from "../../services/node.service";
import { listTags } from "../../services/tag.service";
import { isPassThrough, providerFailure } from "../classifier/classifier";
import type { DraftClassification, EditDraft, VocabularySuggestions } from "../../services/ai/classifierTypes";
import { AiSlotNotConfiguredException } from "../../services/ai/errors";
import { inspectNode, type NodeDetail } from "../../services/ai/graphTools";
import { buildLlmFromSlot, resolveSlot } from "../providers/slots";
import {
  DRAFT_SUGGESTION_SYSTEM_PROMPT,
  draftSuggestionUserPrompt,
  EDIT_SUGGESTION_SYSTEM_PROMPT,
  editSuggestionUserPrompt,
  SUGGESTIONS_RESPONSE_SCHEMA,
  type MemoAfterEdits,
} from "./suggestionsPrompts";
import type { LlmAdapter } from "../../services/ai/types";
import { parseShape, proposedEdgeTypeShape, proposedTagShape } from "../../services/ai/validation";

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
