// The draft records the review edits and the writers store: a classification draft of new and
// matched memos, and an edit draft of changes to existing memos. These are the shapes that
// validation answers; the review and the writers read nothing beyond them.

import type { StructuredRecurrence } from "../services/node.service";

export type NodeRef = { kind: "temp"; tempId: string } | { kind: "existing"; nodeId: string };

export interface DraftLocation {
  label?: string | null;
  lat: number;
  lng: number;
}

export interface ProposedUpdates {
  note?: string | null;
  url?: string | null;
  date?: string | null;
  dateEnd?: string | null;
  recurrence?: StructuredRecurrence | null;
  location?: DraftLocation | null;
  addSearchTerms?: string[];
}

export interface ProposedNode {
  tempId: string;
  isPrimary: boolean;
  name: string;
  note: string | null;
  date: string | null;
  dateEnd: string | null;
  recurrence: StructuredRecurrence | null;
  url: string | null;
  location: DraftLocation | null;
  searchTerms: string[];
  proposedTagIds: string[];
  matchedExistingNodeId: string | null;
  proposedUpdates?: ProposedUpdates | null;
  rationale: string | null;
  fileReference?: { bookmark: string; path: string } | null;
}

export interface ProposedEdge {
  fromRef: NodeRef;
  toRef: NodeRef;
  edgeTypeId: string;
  rationale: string | null;
}

export interface ProposedTag {
  tempId: string;
  name: string;
  description: string | null;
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
  proposedTags?: ProposedTag[];
  proposedEdgeTypes?: ProposedEdgeType[];
  vocabularyGapLikely?: boolean;
}

export interface MemoFieldEdits {
  name?: string;
  note?: string | null;
  url?: string | null;
  date?: string | null;
  dateEnd?: string | null;
  recurrenceRule?: string | null;
  location?: DraftLocation | null;
  fileReference?: { bookmark: string; path: string } | null;
}

export interface MemoEdit {
  memoId: string;
  addTagIds: string[];
  removeTagIds: string[];
  addSearchTerms: string[];
  removeSearchTerms: string[];
  set?: MemoFieldEdits;
}

export interface EditDraft {
  memoEdits: MemoEdit[];
  addLinks: { fromMemoId: string; toMemoId: string; edgeTypeId: string; rationale: string | null }[];
  removeLinks: { linkId: string }[];
  deleteMemos?: { memoId: string; rationale: string | null }[];
  rationale: string | null;
  proposedTags?: ProposedTag[];
  proposedEdgeTypes?: ProposedEdgeType[];
}

/** The fields of a memo edit's `set`, in the order reviews list them. */
export const FIELD_EDIT_KEYS = ["name", "note", "url", "date", "dateEnd", "recurrenceRule", "location", "fileReference"] as const;
