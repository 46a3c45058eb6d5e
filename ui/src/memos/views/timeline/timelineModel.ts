// The timeline's model: dated memos grouped by year and month, newest first, with what the
// year header, the sparkline and the scrubber draw.

import type { MemoRow, TagRecord } from "../../memoRow";

export const MONTH_NAMES = [
  "January",
  "February",
  "March",
  "April",
  "May",
  "June",
  "July",
  "August",
  "September",
  "October",
  "November",
  "December",
] as const;

export const MONTH_INITIALS = ["J", "F", "M", "A", "M", "J", "J", "A", "S", "O", "N", "D"] as const;

export interface TimelineSection {
  month: number;
  monthName: string;
  rows: MemoRow[];
  /** Past years use the tighter compact cards. */
  dense: boolean;
}

export interface YearGroup {
  year: number;
  count: number;
  /** Twelve counts, January first. */
  months: number[];
  topTags: TagRecord[];
  hue: string;
  sections: TimelineSection[];
}

/** The year's colour: a fixed lightness and chroma, the hue stepped by 137° a year. */
export function yearHue(year: number): string {
  const h = (((year * 137) % 360) + 360) % 360;
  return `oklch(0.68 0.07 ${h})`;
}

/** The two tags the year's memos carry most, ties by name. */
function topTagsOf(rows: readonly MemoRow[]): TagRecord[] {
  const counts = new Map<string, { tag: TagRecord; count: number }>();
  for (const row of rows)
    for (const tag of row.tags) {
      const entry = counts.get(tag.id);
      if (entry) entry.count += 1;
      else counts.set(tag.id, { tag, count: 1 });
    }
  return [...counts.values()]
    .sort((a, b) => b.count - a.count || a.tag.name.localeCompare(b.tag.name))
    .slice(0, 2)
    .map((e) => e.tag);
}

/** Year groups of the rows that have a date (the memo's own date, not its creation). */
export function yearGroups(rows: readonly MemoRow[], currentYear: number): YearGroup[] {
  const dated = rows
    .filter((r) => r.node.date instanceof Date && !Number.isNaN(r.node.date.getTime()))
    .sort((a, b) => b.node.date!.getTime() - a.node.date!.getTime());
  const byYear = new Map<number, MemoRow[]>();
  for (const row of dated) {
    const year = row.node.date!.getFullYear();
    const list = byYear.get(year);
    if (list) list.push(row);
    else byYear.set(year, [row]);
  }
  const groups: YearGroup[] = [];
  for (const [year, yearRows] of byYear) {
    const months = new Array<number>(12).fill(0);
    const sections: TimelineSection[] = [];
    for (const row of yearRows) {
      const month = row.node.date!.getMonth();
      months[month] += 1;
      const last = sections[sections.length - 1];
      if (last && last.month === month) last.rows.push(row);
      else sections.push({ month, monthName: MONTH_NAMES[month], rows: [row], dense: year !== currentYear });
    }
    groups.push({ year, count: yearRows.length, months, topTags: topTagsOf(yearRows), hue: yearHue(year), sections });
  }
  return groups.sort((a, b) => b.year - a.year);
}

/** Height in pixels of a month's sparkline bar (3 for an empty month). */
export function barHeight(count: number, busiest: number): number {
  if (count === 0) return 3;
  return Math.max(6, (count / Math.max(1, busiest)) * 38);
}

/** Share of the year's hue in an active bar, in per cent (the rest is the muted border). */
export function barHuePercent(count: number): number {
  return Math.min(80, 25 + 12 * count);
}

/** Width in pixels of a year's bar in the scrubber. */
export function scrubberWidth(count: number, largest: number): number {
  return Math.max(8, (count / Math.max(1, largest)) * 64);
}

export interface Span {
  oldest: number;
  newest: number;
  years: number;
}

export function spanOf(groups: readonly YearGroup[]): Span | null {
  if (groups.length === 0) return null;
  const newest = groups[0].year;
  const oldest = groups[groups.length - 1].year;
  return { oldest, newest, years: Math.max(1, newest - oldest + 1) };
}

/** The host a card names: the short address up to its first "/". */
export function hostOf(shortAddress: string | null): string | null {
  if (!shortAddress) return null;
  return shortAddress.split("/")[0] || null;
}

/** Among the years whose sections are in sight, the newest; else the one kept. */
export function activeYearOf(visible: ReadonlySet<number>, kept: number | null, groups: readonly YearGroup[]): number | null {
  for (const g of groups) if (visible.has(g.year)) return g.year;
  if (kept !== null && groups.some((g) => g.year === kept)) return kept;
  return groups[0]?.year ?? null;
}
