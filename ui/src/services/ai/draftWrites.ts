// What writing an approved draft into the graph answers: the Drafts page shows it, the agent
// tools report it.

export interface PersistDraftResult {
  createdNodeIds: string[];
  matchedExistingNodeIds: string[];
  enrichedNodeIds: string[];
  createdEdgeIds: string[];
  createdTagIds: string[];
  createdEdgeTypeIds: string[];
  skippedSelfEdgeCount: number;
  skippedExistingEdgeCount: number;
}

export interface PersistEditDraftResult {
  appliedTagAddOps: number;
  appliedTagRemoveOps: number;
  appliedSearchTermAddOps: number;
  appliedSearchTermRemoveOps: number;
  appliedFieldEditOps: number;
  fieldEditFailures: { memoId: string; reason: string }[];
  createdEdgeIds: string[];
  removedEdgeIds: string[];
  deletedMemoIds: string[];
  skippedMissingDeleteCount: number;
  createdTagIds: string[];
  createdEdgeTypeIds: string[];
  skippedExistingLinkCount: number;
  skippedMissingLinkCount: number;
}

/** A tag or link type a draft proposed again under an existing name, and the one it reuses. */
export interface ReusedEntry {
  tempId: string;
  name: string;
  existingId: string;
}
