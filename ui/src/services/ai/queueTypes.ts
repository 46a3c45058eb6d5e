// The classification queue's records: every piece of background AI work and every draft that
// waits for review. An item is stored whole as JSON in `draft_queue.payload`, so its fields
// are the stored form: change them only in ways old payloads still read.

import type { CapturedContext, ClassificationRequest } from "../capturedContext";
import type { DraftClassification, EditDraft, SuggestedEdgeType, SuggestedTag, Timings, VocabularySuggestions } from "./classifierTypes";

export type { CapturedContext, ClassificationRequest, DraftClassification, EditDraft, SuggestedEdgeType, SuggestedTag, Timings, VocabularySuggestions };

export const QUEUE_KINDS = ["classifier", "agent", "agent-edits", "folder-import", "reclassify"] as const;
export type QueueKind = (typeof QUEUE_KINDS)[number];

export type QueueStatus = "pending" | "running" | "success" | "error";

/** A file of the folder scan, as the folder import hands it over. */
export interface QueueFile {
  path: string;
  name: string;
  /** Lower-cased extension, or null. */
  ext: string | null;
  depth: number;
}

export type SuggestionState =
  | { phase: "suggesting" }
  | { phase: "ready"; suggestions: VocabularySuggestions }
  | { phase: "error"; title: string; detail: string; hint?: string };

interface ItemBase {
  id: string;
  label: string;
  /** Unix time in milliseconds. */
  queuedAt: number;
  status: QueueStatus;
  /** The failure's user-facing view, while `status` is "error". */
  title?: string;
  detail?: string;
  hint?: string;
  suggestion?: SuggestionState;
}

export interface ClassifierItem extends ItemBase {
  kind: "classifier";
  context: CapturedContext;
  guidelines: string;
  memoLimit: number | null;
  /** Progress lines of the current run. */
  activity: string[];
  draft?: DraftClassification;
  timings?: Timings;
  classifierModelId?: string;
  unsearchableMemoCount?: number;
}

export interface AgentItem extends ItemBase {
  kind: "agent";
  agentName: string;
  sourceNote: string | null;
  draft: DraftClassification;
}

export interface AgentEditsItem extends ItemBase {
  kind: "agent-edits";
  agentName: string;
  sourceNote: string | null;
  editDraft: EditDraft;
}

export interface FolderImportItem extends ItemBase {
  kind: "folder-import";
  files: QueueFile[];
  progress: { processed: number; total: number };
  draft?: DraftClassification;
  timings?: Timings;
  classifierModelId?: string;
}

export interface ReclassifyItem extends ItemBase {
  kind: "reclassify";
  memoIds: string[];
  guidelines: string;
  /** Only propose vocabulary; no re-classification. */
  suggestOnly?: boolean;
  activity: string[];
  editDraft?: EditDraft;
  timings?: Timings;
  classifierModelId?: string;
}

export type QueueItem = ClassifierItem | AgentItem | AgentEditsItem | FolderImportItem | ReclassifyItem;

type FieldOfAnyKind = QueueItem extends infer U ? (U extends unknown ? keyof U : never) : never;

/** An item as a page reads it whatever its kind: each kind's own fields, read as absent on the
 *  kinds that have none of them. */
export type ReadableQueueItem = QueueItem extends infer U
  ? U extends unknown
    ? U & { [K in Exclude<FieldOfAnyKind, keyof U>]?: undefined }
    : never
  : never;

/** Kinds whose items run a pipeline (and so can be retried, or be interrupted by a quit). */
export const RUNNING_KINDS: readonly QueueKind[] = ["classifier", "folder-import", "reclassify"];

export type QueueListener = (items: readonly QueueItem[]) => void;

export interface AgentDraftInput {
  agentName: string;
  sourceNote: string | null;
  draft: DraftClassification;
}

export interface AgentEditsInput {
  agentName: string;
  sourceNote: string | null;
  editDraft: EditDraft;
}

export interface ReclassifyInput {
  label: string;
  memoIds: readonly string[];
  guidelines: string;
}

export interface ReclassifyGroup {
  label: string;
  memoIds: readonly string[];
}
