// What the Drafts page reads of the classification queue: its items, their changes, and the
// actions on one item. The queue feature fills `draftQueue` with the queue itself; while it is
// absent the page reads the stored queue (table draft_queue) and can only discard, so drafts
// that are already kept can still be reviewed and approved.

import { asc, eq } from "drizzle-orm";
import { definePort } from "../core/port";
import { db, withTransaction, type Db } from "../db/database";
import { draftQueue as draftQueueTable } from "../db/schema";
import { createStore } from "../core/store";
import type { DraftClassification, EditDraft } from "../services/ai/classifierTypes";

export interface SuggestedTag {
  tempId: string;
  name: string;
  description: string | null;
  impliesTagIds: string[];
  applyToNodeTempIds: string[];
  rationale: string | null;
}

export interface SuggestedEdgeType {
  tempId: string;
  name: string;
  description: string | null;
  applyToEdges: { fromRef: unknown; toRef: unknown }[];
  rationale: string | null;
}

export interface VocabularySuggestions {
  suggestedTags: SuggestedTag[];
  suggestedEdgeTypes: SuggestedEdgeType[];
}

export type SuggestionState =
  | { phase: "suggesting" }
  | { phase: "ready"; suggestions: VocabularySuggestions }
  | { phase: "error"; title: string; detail: string; hint?: string | null };

export type QueueKind = "classifier" | "agent" | "agent-edits" | "folder-import" | "reclassify";
export type QueueStatus = "pending" | "running" | "success" | "error";

/** A queue item as the page reads it (members of other kinds are simply absent). */
export interface DraftQueueItem {
  id: string;
  kind: QueueKind;
  label: string;
  queuedAt: number;
  status: QueueStatus;
  title?: string;
  detail?: string;
  hint?: string | null;
  suggestion?: SuggestionState;
  activity?: string[];
  draft?: DraftClassification;
  editDraft?: EditDraft;
  agentName?: string;
  sourceNote?: string | null;
  suggestOnly?: boolean;
  progress?: { processed: number; total: number };
  unsearchableMemoCount?: number;
  classifierModelId?: string;
  timings?: unknown;
  context?: unknown;
}

export interface DraftQueue {
  snapshot(): DraftQueueItem[];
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
  /** Whether the queue runs work (retry, refine, suggestions); the stored queue does not. */
  runs: boolean;
}

// ---------------------------------------------------------------------------------------------
// The stored queue, read once.

const stored = createStore<DraftQueueItem[]>([]);
let loaded = false;

async function loadStored(): Promise<void> {
  if (loaded) return;
  loaded = true;
  try {
    const rows = await db().select().from(draftQueueTable).orderBy(asc(draftQueueTable.queuedAt));
    const items: DraftQueueItem[] = [];
    for (const row of rows) {
      try {
        const item = JSON.parse(row.payload) as DraftQueueItem;
        if (item && typeof item.id === "string") items.unshift(item);
      } catch {
        // A row that does not parse is no item.
      }
    }
    stored.set(items);
  } catch (error) {
    console.warn("[draftQueue] could not read the stored queue:", error);
  }
}

const storedQueue: DraftQueue = {
  snapshot: () => {
    void loadStored();
    return stored.get();
  },
  subscribe: (listener) => stored.subscribe(listener),
  retryItem: () => undefined,
  refineItem: () => undefined,
  runVocabularySuggestions: () => undefined,
  removeItem(id) {
    stored.set(stored.get().filter((item) => item.id !== id));
    db()
      .delete(draftQueueTable)
      .where(eq(draftQueueTable.id, id))
      .then(
        () => undefined,
        (error: unknown) => console.warn("[draftQueue] could not remove a stored item:", error),
      );
  },
  async approveItem(id, write) {
    const out = await withTransaction(async (tx) => {
      const result = await write(tx);
      await tx.delete(draftQueueTable).where(eq(draftQueueTable.id, id));
      return result;
    });
    stored.set(stored.get().filter((item) => item.id !== id));
    return out;
  },
  runs: false,
};

export const draftQueue = definePort<DraftQueue>("draftQueue", storedQueue);
