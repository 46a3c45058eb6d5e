// The draft records the review edits and the writers store, as validation answers them.

export type {
  DraftClassification,
  EditDraft,
  MemoEdit,
  MemoEditSet as MemoFieldEdits,
  NodeRef,
  ProposedEdge,
  ProposedEdgeType,
  ProposedNode,
  ProposedTag,
  ProposedUpdates,
} from "../ai/classifierTypes";

/** The fields of a memo edit's `set`, in the order reviews list them. */
export const FIELD_EDIT_KEYS = ["name", "note", "url", "date", "dateEnd", "recurrenceRule", "location", "fileReference"] as const;
