// Fixtures of the drafts' tests.

import type { ProposedNode } from "./types";

/** A proposed memo named after its temp id, with nothing else set unless given. */
export function proposedMemo(tempId: string, fields: Partial<ProposedNode> = {}): ProposedNode {
  return {
    tempId,
    isPrimary: false,
    name: tempId,
    note: null,
    date: null,
    dateEnd: null,
    recurrence: null,
    url: null,
    location: null,
    searchTerms: [],
    proposedTagIds: [],
    matchedExistingNodeId: null,
    rationale: null,
    ...fields,
  };
}
