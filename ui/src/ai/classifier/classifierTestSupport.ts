// Small record makers for the drafting tests. Never imported by the pages.

import type { NodeRef, ProposedNode } from "../../services/ai/classifierTypes";

/** A proposed memo with every member empty, `tempId` "p" unless given. */
export function proposedNode(over: Partial<ProposedNode> & Record<string, unknown> = {}): ProposedNode {
  return {
    tempId: "p",
    isPrimary: false,
    name: "Memo",
    note: null,
    date: null,
    dateEnd: null,
    recurrence: null,
    url: null,
    location: null,
    searchTerms: [],
    proposedTagIds: [],
    matchedExistingNodeId: null,
    proposedUpdates: null,
    rationale: null,
    ...over,
  };
}

export const temp = (tempId: string): NodeRef & { kind: "temp" } => ({ kind: "temp", tempId });
export const existing = (nodeId: string): NodeRef & { kind: "existing" } => ({ kind: "existing", nodeId });
