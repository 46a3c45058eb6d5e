// Approving a card: the draft is written into the graph and its queue item removed in one
// transaction, so whenever the page dies a draft is either in the graph or still queued, never
// both (approving it again after a restart would write it twice). The cover download and the
// other work that talks to the host run after the commit.

import { persistDraft, persistEditDraft, type PersistDraftResult, type PersistEditDraftResult } from "./persist";
import type { DraftQueue } from "./queueSource";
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
