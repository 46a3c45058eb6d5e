// The Drafts section of the main window, reading the classification queue.

import { approveItem, queueSnapshot, refineItem, removeItem, retryItem, runVocabularySuggestions, subscribeQueue } from "../ai/queue";
import { draftsPage } from "../app/screens";
import { lazyScreen } from "../kit/lazyScreen";
import { draftQueue, type DraftQueueItem } from "./queueSource";

export function installDrafts(): void {
  draftQueue.fill({
    snapshot: () => queueSnapshot() as unknown as DraftQueueItem[],
    subscribe: (listener) => subscribeQueue(() => listener()),
    retryItem,
    refineItem,
    runVocabularySuggestions: (id) => void runVocabularySuggestions(id),
    removeItem,
    approveItem,
    runs: true,
  });
  // The page (its reviews and their graph) is loaded when the section is first opened.
  draftsPage.fill(lazyScreen(() => import("./DraftsPage").then((m) => m.DraftsPage)));
}
