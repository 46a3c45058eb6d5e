// Vocabulary suggestions: new tags and link types with the exact places they apply to, for a
// classification draft or for memos with their pending edits, and folding accepted ones in.

import type { CapturedContext } from "../capture/context";
import type { DraftClassification, EditDraft, VocabularySuggestions } from "./classifierTypes";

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

export async function suggestVocabularyForDraft(input: DraftSuggestionInput): Promise<VocabularySuggestions> {
  void input;
  throw new Error("not built yet");
}

export async function suggestVocabularyForEdits(input: EditSuggestionInput): Promise<VocabularySuggestions> {
  void input;
  throw new Error("not built yet");
}

/** Accepted suggestions are given by their tempIds. */
export function applySuggestionsToDraft(
  draft: DraftClassification,
  suggestions: VocabularySuggestions,
  acceptedTags: readonly string[],
  acceptedEdgeTypes: readonly string[],
): DraftClassification {
  void suggestions;
  void acceptedTags;
  void acceptedEdgeTypes;
  return draft;
}

export function applySuggestionsToEditDraft(
  editDraft: EditDraft,
  suggestions: VocabularySuggestions,
  acceptedTags: readonly string[],
  acceptedEdgeTypes: readonly string[],
): EditDraft {
  void suggestions;
  void acceptedTags;
  void acceptedEdgeTypes;
  return editDraft;
}
