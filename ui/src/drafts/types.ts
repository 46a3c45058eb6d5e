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
} from "../services/ai/classifierTypes";
export { FIELD_EDIT_KEYS } from "../services/ai/classifierTypes";
