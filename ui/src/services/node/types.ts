// The memo's inputs, the texts of its validation errors, and a link as seen from a memo.

import type { EdgeTypeRecord, NodeRecord, TagRecord } from "../../db/schema";

export interface LocationInput {
  label?: string | null;
  lat: number;
  lng: number;
}

export interface FileReferenceInput {
  bookmark: string;
  path: string;
}

/** The editable fields of a memo; a field left out (or undefined) is not changed. */
export interface NodeChanges {
  name?: string;
  note?: string | null;
  date?: Date | null;
  dateEnd?: Date | null;
  recurrenceRule?: string | null;
  url?: string | null;
  fileReference?: FileReferenceInput | null;
  location?: LocationInput | null;
  coverImageHash?: string | null;
  searchTerms?: string[];
}

/** A new memo: a name and any editable field but the cover (set once the memo has images). */
export interface CreateNodeInput extends Omit<NodeChanges, "name" | "coverImageHash"> {
  name: string;
  /** New memos are always visible; hiding is a separate update. */
  hidden?: false;
}

export interface UpdateNodeInput extends NodeChanges {
  id: string;
  hidden?: boolean;
}

export interface StructuredRecurrence {
  freq: "YEARLY" | "MONTHLY" | "WEEKLY" | "DAILY";
  interval?: number | null;
  byMonth?: number[] | null;
  byMonthDay?: number[] | null;
  byWeekDay?: ("MO" | "TU" | "WE" | "TH" | "FR" | "SA" | "SU")[] | null;
  count?: number | null;
  until?: string | null;
}

export const NODE_MESSAGES = {
  createSummary: "Invalid node input",
  updateSummary: "Invalid node update",
  nameRequired: "Name is required",
  dateEndRequiresDate: "dateEnd requires date",
  dateEndBeforeDate: "dateEnd must be on or after date",
  ruleRequiresDate: "recurrenceRule requires date",
  ruleInvalid: "recurrenceRule must be a valid RFC 5545 RRULE",
  coverHash: "Cover image hash must be 64-char lowercase hex",
  noField: "Provide at least one field to update",
  hideStandalone: "Hiding a memo must be a standalone update",
  hideStandaloneIssue: "Cannot edit other fields while hiding",
  unhideStandalone: "Combine unhide with field edits in a separate update.",
  hiddenInTransaction: "A hidden memo cannot be changed as part of a larger write",
} as const;

export type LinkDirection = "outgoing" | "incoming";

/** One link seen from a memo: the other memo, its tags and the link type, read once. */
export interface Connection {
  edgeId: string;
  direction: LinkDirection;
  otherNode: NodeRecord | null;
  otherNodeId: string;
  otherTags: TagRecord[];
  edgeType: EdgeTypeRecord | null;
  edgeTypeId: string;
}
