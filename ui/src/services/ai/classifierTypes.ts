// The draft records: what the classifier, the reclassifier, the suggestion passes and agents
// propose, what the queue stores and what the reviews edit. Nothing of a draft is written to
// the graph until the user approves it. All ids are texts.

import type { CapturedContext, ClassificationRequest } from "../capturedContext";
import type { SearchHit } from "./graphTools";
import type { TokenUsage } from "./types";

export type { CapturedContext, ClassificationRequest };

export type Weekday = "MO" | "TU" | "WE" | "TH" | "FR" | "SA" | "SU";
export type RecurrenceFreq = "YEARLY" | "MONTHLY" | "WEEKLY" | "DAILY";

/** Repetition anchored at the memo's date; all but `freq` may be absent in stored drafts. */
export interface RecurrenceSpec {
  freq: RecurrenceFreq;
  interval?: number | null;
  byMonth?: number[] | null;
  byMonthDay?: number[] | null;
  byWeekDay?: Weekday[] | null;
  count?: number | null;
  until?: string | null;
}

export interface ProposedLocation {
  label: string;
  lat: number;
  lng: number;
}

export interface DraftFileReference {
  bookmark: string;
  path: string;
}

/** Gap-filling values for a matched memo: every field only fills what the memo lacks. */
export interface ProposedUpdates {
  note: string | null;
  url: string | null;
  date: string | null;
  dateEnd: string | null;
  recurrence: RecurrenceSpec | null;
  location: ProposedLocation | null;
  addSearchTerms: string[];
}

export interface ProposedNode {
  /** Unique within the draft, used by NodeRefs; never stored. */
  tempId: string;
  /** The one memo standing for the captured artifact itself. */
  isPrimary: boolean;
  name: string;
  note: string | null;
  date: string | null;
  dateEnd: string | null;
  recurrence: RecurrenceSpec | null;
  url: string | null;
  location: ProposedLocation | null;
  searchTerms: string[];
  /** Existing tag ids, or tempIds of proposed tags. */
  proposedTagIds: string[];
  /** Set when the memo already exists: then no memo is created. */
  matchedExistingNodeId: string | null;
  proposedUpdates?: ProposedUpdates | null;
  rationale: string | null;
  fileReference?: DraftFileReference | null;
}

/** The fields of a memo edit's `set`, in the order reviews list them. */
export const FIELD_EDIT_KEYS = ["name", "note", "url", "date", "dateEnd", "recurrenceRule", "location", "fileReference"] as const;

export type NodeRef = { kind: "temp"; tempId: string } | { kind: "existing"; nodeId: string };

export interface ProposedEdge {
  fromRef: NodeRef;
  toRef: NodeRef;
  /** An existing link-type id or a proposed link type's tempId. */
  edgeTypeId: string;
  rationale: string | null;
}

export interface ProposedTag {
  tempId: string;
  name: string;
  description: string | null;
  /** Existing tag ids or other proposed tags' tempIds. */
  impliesTagIds: string[];
}

export interface ProposedEdgeType {
  tempId: string;
  name: string;
  description: string | null;
}

export interface DraftClassification {
  proposedNodes: ProposedNode[];
  proposedEdges: ProposedEdge[];
  /** Absent in classifier output; present in agents' drafts and after accepted suggestions. */
  proposedTags?: ProposedTag[];
  proposedEdgeTypes?: ProposedEdgeType[];
  /** The classifier always sets it. */
  vocabularyGapLikely?: boolean;
}

/** The user's request to revise a draft. */
export interface Refinement {
  priorDraft: DraftClassification;
  note: string;
}

/** One memo found by pre-retrieval: the search tool's hit without its name-match flag. */
export type CandidateNode = Omit<SearchHit, "nameMatch">;

export interface ToolCallTiming {
  name: string;
  durationMs: number;
}

export interface RoundTiming {
  round: number;
  llmCallMs: number;
  toolCalls: ToolCallTiming[];
  tokenUsage?: TokenUsage;
}

/** One run's measurements, in milliseconds of a monotonic clock. */
export interface Timings {
  totalMs: number;
  phases: {
    pullPoolsMs: number;
    loadEmbeddingsMs: number;
    preRetrievalEmbedMs: number | null;
    candidateHydrationMs: number | null;
    llmLoopTotalMs: number;
    validateMs: number;
  };
  llmRounds: RoundTiming[];
  tokenUsage: TokenUsage | null;
}

export interface ClassificationResult {
  draft: DraftClassification;
  timings: Timings;
  classifierModelId: string;
  /** Visible memos without a vector for the current embedder when the run started. */
  unsearchableMemoCount: number;
}

// ---------------------------------------------------------------------------------------------
// Edits of existing memos (the reclassifier and agents).

export interface MemoEditSet {
  name?: string;
  note?: string | null;
  url?: string | null;
  date?: string | null;
  dateEnd?: string | null;
  recurrenceRule?: string | null;
  location?: { label?: string | null; lat: number; lng: number } | null;
  fileReference?: DraftFileReference | null;
}

export interface MemoEdit {
  memoId: string;
  addTagIds: string[];
  removeTagIds: string[];
  addSearchTerms: string[];
  removeSearchTerms: string[];
  /** Absent fields stay as they are; null clears (all but `name`). */
  set?: MemoEditSet;
}

export interface AddLink {
  fromMemoId: string;
  toMemoId: string;
  /** An existing link type or a proposed link type's tempId. */
  edgeTypeId: string;
  rationale: string | null;
}

export interface EditDraft {
  memoEdits: MemoEdit[];
  addLinks: AddLink[];
  removeLinks: { linkId: string }[];
  deleteMemos?: { memoId: string; rationale: string | null }[];
  /** An overall summary for the review. */
  rationale: string | null;
  proposedTags?: ProposedTag[];
  proposedEdgeTypes?: ProposedEdgeType[];
}

export interface ReclassificationResult {
  editDraft: EditDraft;
  /** `preRetrievalEmbedMs` and `candidateHydrationMs` are null. */
  timings: Timings;
  classifierModelId: string;
}

// ---------------------------------------------------------------------------------------------
// New vocabulary with the places it applies to.

export interface SuggestedTag {
  tempId: string;
  name: string;
  description: string | null;
  /** Existing tag ids or other suggested tags' tempIds. */
  impliesTagIds: string[];
  /** Draft memos' tempIds, or memo ids in the edit pass. */
  applyToNodeTempIds: string[];
  rationale: string | null;
}

export interface SuggestedEdgeType {
  tempId: string;
  name: string;
  description: string | null;
  applyToEdges: { fromRef: NodeRef; toRef: NodeRef }[];
  rationale: string | null;
}

export interface VocabularySuggestions {
  suggestedTags: SuggestedTag[];
  suggestedEdgeTypes: SuggestedEdgeType[];
}
