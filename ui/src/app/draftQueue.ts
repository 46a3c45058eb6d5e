// What the Drafts page reads of the classification queue: its items, their changes, and the
// actions on one item. The queue feature fills `draftQueue` with the queue itself; while it is
// absent the page shows an empty queue.

import { definePort } from "../core/port";
import type { Db } from "../db/database";
import type { ReadableQueueItem } from "../services/ai/queueTypes";

export type {
  QueueKind,
  QueueStatus,
  SuggestedEdgeType,
  SuggestedTag,
  SuggestionState,
  VocabularySuggestions,
} from "../services/ai/queueTypes";

/** A queue item as the page reads it. */
export type DraftQueueItem = ReadableQueueItem;

export interface DraftQueue {
  snapshot(): readonly DraftQueueItem[];
  subscribe(listener: () => void): () => void;
  retryItem(id: string): void;
  refineItem(id: string, note: string): void;
  runVocabularySuggestions(id: string): void;
  removeItem(id: string): void;
  /**
   * Runs an approval's write in one transaction that also removes the item's row, so a draft
   * is never both written and still queued; the item leaves the list once it committed.
   */
  approveItem<T>(id: string, write: (tx: Db) => Promise<T>): Promise<T>;
}

const NO_ITEMS: readonly DraftQueueItem[] = [];

/** No queue: no items, so nothing to act on. */
const emptyQueue: DraftQueue = {
  snapshot: () => NO_ITEMS,
  subscribe: () => () => undefined,
  retryItem: () => undefined,
  refineItem: () => undefined,
  runVocabularySuggestions: () => undefined,
  removeItem: () => undefined,
  approveItem: () => Promise.reject(new Error("There is no queue to approve a draft from.")),
};

export const draftQueue = definePort<DraftQueue>("draftQueue", emptyQueue);
