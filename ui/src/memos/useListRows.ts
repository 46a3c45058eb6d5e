// The rows the memo list shows: the loaded memos through the filter (which follows typing at
// a lower priority), or the home overview's capture session; and whether they are whole yet
// while only the head of the list is read.

import { useDeferredValue, useEffect, useMemo, useState } from "react";
import type { MemoView } from "../app/frameState";
import { applyFilter, isFilterActive, type FilterState } from "./filters/filterState";
import { captureSessions } from "./listing";
import type { MemoData } from "./loadMemos";
import type { MemoRow } from "./memoRow";

// One empty list, so that a session with no rows keeps the same value from render to render.
const NO_ROWS: readonly MemoRow[] = [];

export function useListRows(data: MemoData | null, filter: FilterState, view: MemoView) {
  const rows = data?.rows ?? null;
  // Only the head of the list is read yet: the home overview shows, anything else waits.
  const head = data?.head ?? null;
  // The list follows the filter at a lower priority than typing: a keystroke paints the field
  // at once, and the list's new rows are drawn right after, interruptible by the next key.
  const listFilter = useDeferredValue(filter);
  const filtered = useMemo(() => (data ? applyFilter(data.rows, data.edges, listFilter) : []), [data, listFilter]);
  const filterActive = isFilterActive(listFilter);
  const sessions = useMemo(() => (rows ? captureSessions(rows) : []), [rows]);
  const [sessionIndex, setSessionIndex] = useState(0);
  const sessionCount = head ? head.sessions : sessions.length;
  useEffect(() => {
    if (sessionCount > 0 && sessionIndex > sessionCount - 1) setSessionIndex(sessionCount - 1);
  }, [sessionCount, sessionIndex]);
  const shownSession = Math.min(sessionIndex, Math.max(0, sessionCount - 1));
  const waiting = head !== null && (view !== "list" || filterActive || shownSession > 0);
  const home = view === "list" && !filterActive && rows !== null && rows.length > 0;
  const visibleRows: readonly MemoRow[] = home ? (sessions[shownSession]?.rows ?? NO_ROWS) : filtered;
  // The shown rows are whole once the list is, or when they are a session that ends in the head.
  const visibleWhole = head === null || (home && shownSession === 0 && (sessions.length > 1 || rows?.length === head.stats.memos));
  return { filtered, filterActive, sessions, sessionCount, shownSession, setSessionIndex, waiting, home, visibleRows, visibleWhole };
}
