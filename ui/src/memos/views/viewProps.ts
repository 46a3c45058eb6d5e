// What the memo browser hands to its map, timeline and graph views.

import type { EdgeRecord } from "../../db/schema";
import type { MemoRow } from "../memoRow";

export interface MemoViewProps {
  /** The filtered memos, in the browser's order. */
  rows: readonly MemoRow[];
  /** All links of the workspace; each view keeps those between shown memos. */
  edges: readonly EdgeRecord[];
  onOpen: (id: string) => void;
  focusNodeId: string | null;
  focusDepth: number;
  /** Null when focusing is not possible. */
  onFocus: ((id: string) => void) | null;
  /** Adds the memo to the focus's expansions (only while a focus is set). */
  onExpand: (id: string) => void;
  /** Null when memos cannot be hidden (no vault). */
  onHide: ((id: string) => void) | null;
  onExport: ((id: string) => void) | null;
  onDelete: (id: string) => void;
  onHighlightChange: (id: string | null) => void;
  /** The browser's scrolling area (the timeline watches and scrolls it). */
  scrollArea: HTMLElement | null;
}
