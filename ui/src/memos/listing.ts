// What the list view derives from the loaded rows: capture sessions, day groups and the
// home statistics.

import type { EdgeRecord, TagRecord } from "../db/schema";
import type { MemoRow } from "./memoRow";

/** Neighbouring memos created less than this apart belong to one capture session. */
export const SESSION_GAP_MS = 600_000;

export interface CaptureSession {
  /** Creation time of its newest memo. */
  at: Date;
  rows: MemoRow[];
}

/** Sessions of rows ordered newest first; the gap is measured between neighbours. */
export function captureSessions(rows: readonly MemoRow[]): CaptureSession[] {
  const sessions: CaptureSession[] = [];
  let current: CaptureSession | null = null;
  let previous: number | null = null;
  for (const row of rows) {
    const at = row.node.createdAt.getTime();
    if (current === null || previous === null || previous - at >= SESSION_GAP_MS) {
      current = { at: row.node.createdAt, rows: [] };
      sessions.push(current);
    }
    current.rows.push(row);
    previous = at;
  }
  return sessions;
}

export interface DayGroup {
  /** Local calendar day as year-month-day. */
  key: string;
  date: Date;
  rows: MemoRow[];
}

/** The local calendar day of an instant. */
function localDayKey(date: Date): string {
  return `${date.getFullYear()}-${date.getMonth() + 1}-${date.getDate()}`;
}

/** Consecutive rows created on the same local calendar day. The instants of the current
 *  group's day are kept, so that only a row outside them costs calendar work. */
export function dayGroups(rows: readonly MemoRow[]): DayGroup[] {
  const groups: DayGroup[] = [];
  let current: DayGroup | null = null;
  let from = 0;
  let to = 0;
  for (const row of rows) {
    const date = row.node.createdAt;
    const at = date.getTime();
    if (current !== null && at >= from && at < to) {
      current.rows.push(row);
      continue;
    }
    const key = localDayKey(date);
    if (!current || current.key !== key) {
      current = { key, date, rows: [] };
      groups.push(current);
    }
    current.rows.push(row);
    // The day's first instant and the next day's, by the local calendar (any year, any DST).
    const start = new Date(at);
    start.setHours(0, 0, 0, 0);
    const end = new Date(start.getTime());
    end.setDate(end.getDate() + 1);
    from = start.getTime();
    to = end.getTime();
  }
  return groups;
}

const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

/** "MAR 5" and "2025" of a group heading. */
export function dayHeading(date: Date): { day: string; year: string } {
  return { day: `${MONTHS[date.getMonth()]} ${date.getDate()}`.toUpperCase(), year: String(date.getFullYear()) };
}

/** "Mar 5, 2025 · 14:03": an earlier capture session's pill. */
export function sessionDateText(date: Date): string {
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${MONTHS[date.getMonth()]} ${date.getDate()}, ${date.getFullYear()} · ${pad(date.getHours())}:${pad(date.getMinutes())}`;
}

export interface HomeStats {
  memos: number;
  tags: number;
  links: number;
  places: number;
}

export function homeStats(rows: readonly MemoRow[], tags: readonly TagRecord[], edges: readonly EdgeRecord[]): HomeStats {
  return {
    memos: rows.length,
    tags: tags.length,
    links: edges.length,
    places: rows.filter((r) => r.node.locationLat !== null).length,
  };
}

/** Colour of a memo's icon cell: its first tag's, or a neutral grey. */
export function iconColorOf(row: MemoRow): string {
  return row.tags[0]?.colorHex ?? "oklch(0.72 0.01 250)";
}
