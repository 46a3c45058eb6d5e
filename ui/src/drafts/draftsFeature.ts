// The Drafts section of the main window, reading the classification queue.

import { queueSnapshot, refineItem, removeItem, retryItem, runVocabularySuggestions, subscribeQueue } from "../ai/queue";
import { draftsPage } from "../app/screens";
import { DraftsPage } from "./DraftsPage";
import { draftQueue, type DraftQueueItem } from "./queueSource";

export function installDrafts(): void {
  draftQueue.fill({
    snapshot: () => queueSnapshot() as unknown as DraftQueueItem[],
    subscribe: (listener) => subscribeQueue(() => listener()),
    retryItem,
    refineItem,
    runVocabularySuggestions: (id) => void runVocabularySuggestions(id),
    removeItem,
    runs: true,
  });
  draftsPage.fill(DraftsPage);
}
