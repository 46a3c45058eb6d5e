// Approving a card: the draft is written into the graph and its queue item removed in one
// transaction, so whenever the page dies a draft is either in the graph or still queued, never
// both (approving it again after a restart would write it twice). The cover download and the
// other work that talks to the host run after the commit.

import { applySuggestionsToDraft } from "../services/ai/applySuggestions";
import type { VocabularySuggestions } from "../services/ai/queueTypes";
import { listNamesOfNodes } from "../services/node.service";
import { persistDraft, persistEditDraft, type PersistDraftResult, type PersistEditDraftResult } from "./persist";
import type { DraftQueue } from "../app/draftQueue";
import type { DraftClassification, EditDraft } from "./types";

export function approveDraft(
  queue: DraftQueue,
  itemId: string,
  draft: DraftClassification,
  coverImageUrl: string | null,
): Promise<PersistDraftResult> {
  return persistDraft(draft, { coverImageUrl, runTransaction: (write) => queue.approveItem(itemId, write) });
}

export function approveEdits(queue: DraftQueue, itemId: string, editDraft: EditDraft): Promise<PersistEditDraftResult> {
  return persistEditDraft(editDraft, { runTransaction: (write) => queue.approveItem(itemId, write) });
}

/**
 * The draft with the accepted vocabulary suggestions applied. A suggested pair may name an
 * existing memo that does not exist (the model's ids are not checked, or the memo was deleted
 * since): such pairs do not fit and are ignored.
 */
export async function withAcceptedSuggestions(
  draft: DraftClassification,
  suggestions: VocabularySuggestions,
  accepted: { tags: readonly string[]; edgeTypes: readonly string[] },
): Promise<DraftClassification> {
  const named = suggestions.suggestedEdgeTypes
    .filter((type) => accepted.edgeTypes.includes(type.tempId))
    .flatMap((type) => type.applyToEdges.flatMap((pair) => [pair.fromRef, pair.toRef]))
    .flatMap((ref) => (ref.kind === "existing" ? [ref.nodeId] : []));
  const existing = new Set((await listNamesOfNodes(named)).keys());
  return applySuggestionsToDraft(draft, suggestions, accepted.tags, accepted.edgeTypes, existing);
}
