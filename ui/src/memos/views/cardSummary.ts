// The one line a memo's card shows. Apart from the list's other derivations, which the first
// load reads before the memo views (and the Markdown reader) are needed.

import { markdownText } from "../../kit/markdownText";
import type { MemoRow } from "../memoRow";

export const SUMMARY_LENGTH = 140;

/** The note's words in one line (its Markdown syntax dropped), else the place label, else the
 *  tag names; at most 140 characters. */
export function summaryOf(row: MemoRow): string {
  const note = markdownText(row.node.note ?? "").replace(/\s+/g, " ").trim();
  const text = note || (row.node.locationLabel ?? "").trim() || row.tags.map((t) => t.name).join(", ");
  if (text.length <= SUMMARY_LENGTH) return text;
  return `${text.slice(0, SUMMARY_LENGTH - 1).trimEnd()}…`;
}
