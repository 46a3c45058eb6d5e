// The filter record shared by all memo views, the test each memo must pass, the focus
// neighbourhood and the removal of the most recent filter. Pure functions: the views keep the
// record, these decide.

import type { EdgeRecord } from "../../db/schema";
import { normalizeForSearch } from "../../services/node.service";
import type { MemoRow, NodeRecord } from "../memoRow";

/** Ends of a date range as year-month-day texts ("" for an open end). */
export interface DateRange {
  from: string;
  to: string;
}

/** The id lists behave as sets that keep insertion order: the last entry is the most recent. */
export interface FilterState {
  query: string;
  queryNegate: boolean;
  tagIds: readonly string[];
  excludeTagIds: readonly string[];
  edgeTypeIds: readonly string[];
  excludeEdgeTypeIds: readonly string[];
  date: DateRange | null;
  dateNegate: boolean;
  location: string;
  locationNegate: boolean;
  url: string;
  urlNegate: boolean;
  hasDate: boolean;
  noDate: boolean;
  hasLocation: boolean;
  noLocation: boolean;
  hasUrl: boolean;
  noUrl: boolean;
  hasFile: boolean;
  noFile: boolean;
  hasTags: boolean;
  noTags: boolean;
  hasLinks: boolean;
  noLinks: boolean;
  focusNodeId: string | null;
  /** 1 to 5 link steps. */
  focusDepth: number;
  focusExpanded: readonly string[];
}

export const EMPTY_FILTER: FilterState = Object.freeze({
  query: "",
  queryNegate: false,
  tagIds: [],
  excludeTagIds: [],
  edgeTypeIds: [],
  excludeEdgeTypeIds: [],
  date: null,
  dateNegate: false,
  location: "",
  locationNegate: false,
  url: "",
  urlNegate: false,
  hasDate: false,
  noDate: false,
  hasLocation: false,
  noLocation: false,
  hasUrl: false,
  noUrl: false,
  hasFile: false,
  noFile: false,
  hasTags: false,
  noTags: false,
  hasLinks: false,
  noLinks: false,
  focusNodeId: null,
  focusDepth: 1,
  focusExpanded: [],
});

export const MIN_FOCUS_DEPTH = 1;
export const MAX_FOCUS_DEPTH = 5;

export type PresenceFlag =
  | "hasDate"
  | "noDate"
  | "hasLocation"
  | "noLocation"
  | "hasUrl"
  | "noUrl"
  | "hasFile"
  | "noFile"
  | "hasTags"
  | "noTags"
  | "hasLinks"
  | "noLinks";

/** Presence flags in the order their pills are shown. */
export const PRESENCE_FLAGS: readonly PresenceFlag[] = [
  "hasDate",
  "noDate",
  "hasLocation",
  "noLocation",
  "hasUrl",
  "noUrl",
  "hasFile",
  "noFile",
  "hasTags",
  "noTags",
  "hasLinks",
  "noLinks",
];

const OPPOSITE: Record<PresenceFlag, PresenceFlag> = {
  hasDate: "noDate",
  noDate: "hasDate",
  hasLocation: "noLocation",
  noLocation: "hasLocation",
  hasUrl: "noUrl",
  noUrl: "hasUrl",
  hasFile: "noFile",
  noFile: "hasFile",
  hasTags: "noTags",
  noTags: "hasTags",
  hasLinks: "noLinks",
  noLinks: "hasLinks",
};

export function oppositeOf(flag: PresenceFlag): PresenceFlag {
  return OPPOSITE[flag];
}

/** Sets a presence flag and clears its opposite. */
export function withPresence(filter: FilterState, flag: PresenceFlag): FilterState {
  return { ...filter, [flag]: true, [OPPOSITE[flag]]: false };
}

export function isFilterActive(f: FilterState): boolean {
  return (
    f.query !== "" ||
    f.tagIds.length > 0 ||
    f.excludeTagIds.length > 0 ||
    f.edgeTypeIds.length > 0 ||
    f.excludeEdgeTypeIds.length > 0 ||
    f.date !== null ||
    f.location !== "" ||
    f.url !== "" ||
    PRESENCE_FLAGS.some((flag) => f[flag]) ||
    f.focusNodeId !== null
  );
}

/** The list with `id` added at the end, or removed when present. */
export function toggleId(list: readonly string[], id: string): string[] {
  return list.includes(id) ? list.filter((x) => x !== id) : [...list, id];
}

/** The list with `id` added at the end unless present. */
export function addId(list: readonly string[], id: string): readonly string[] {
  return list.includes(id) ? list : [...list, id];
}

/** The filter that shows only the neighbourhood of one memo: everything else is emptied. */
export function focusedOn(nodeId: string): FilterState {
  return { ...EMPTY_FILTER, focusNodeId: nodeId };
}

export function withoutFocus(f: FilterState): FilterState {
  return { ...f, focusNodeId: null, focusExpanded: [] };
}

/**
 * Clears the most recent filter (Shift-F): the first of these that is set, and only it.
 * Presence flags are newest in the menu's reverse order, then the value filters, the id sets
 * (their last entries), the focus and finally the query.
 */
export function removeMostRecentFilter(f: FilterState): FilterState {
  for (const flag of [...PRESENCE_FLAGS].reverse()) if (f[flag]) return { ...f, [flag]: false };
  if (f.url !== "") return { ...f, url: "", urlNegate: false };
  if (f.location !== "") return { ...f, location: "", locationNegate: false };
  if (f.date !== null) return { ...f, date: null, dateNegate: false };
  for (const key of ["excludeEdgeTypeIds", "edgeTypeIds", "excludeTagIds", "tagIds"] as const)
    if (f[key].length > 0) return { ...f, [key]: f[key].slice(0, -1) };
  if (f.focusNodeId !== null) return withoutFocus(f);
  if (f.query !== "") return { ...f, query: "", queryNegate: false };
  return f;
}

// ---------------------------------------------------------------------------------------------
// Dates

const DAY_TEXT = /^(\d{4})-(\d{2})-(\d{2})$/;

/**
 * A year-month-day text as a local instant: the day's first millisecond, or with `endOfDay`
 * its last (23:59:59.999). Read by its parts, never by the date parser, which would take a
 * bare date as UTC midnight. Null for anything that is not a real calendar day.
 */
export function localDay(text: string, endOfDay = false): Date | null {
  const m = DAY_TEXT.exec(text);
  if (!m) return null;
  const year = Number(m[1]);
  const month = Number(m[2]) - 1;
  const day = Number(m[3]);
  const date = endOfDay ? new Date(year, month, day, 23, 59, 59, 999) : new Date(year, month, day);
  // Years under 100 would be read as 19xx.
  date.setFullYear(year);
  if (date.getFullYear() !== year || date.getMonth() !== month || date.getDate() !== day) return null;
  return date;
}

/** A local calendar day as year-month-day. */
export function dayText(date: Date): string {
  const pad = (n: number, w = 2) => String(n).padStart(w, "0");
  return `${pad(date.getFullYear(), 4)}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

// ---------------------------------------------------------------------------------------------
// The passing test

const searchTexts = new WeakMap<NodeRecord, string>();

/** Name, note, URL, place label and search terms in search form; computed once per record. */
export function searchTextOf(node: NodeRecord): string {
  let text = searchTexts.get(node);
  if (text === undefined) {
    const parts = [node.name, node.note, node.url, node.locationLabel, ...(node.searchTerms ?? [])].filter(
      (part): part is string => typeof part === "string" && part !== "",
    );
    text = normalizeForSearch(parts.join(" "));
    searchTexts.set(node, text);
  }
  return text;
}

/**
 * Builds the link index and the search texts of the rows, a slice at a time between frames,
 * so the first keystroke after a load does not pay for all of them. Answers a function that
 * stops it.
 */
export function prepareFilter(rows: readonly NodeRecord[], edges: readonly EdgeRecord[], slice = 1500): () => void {
  let next = 0;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let frame: number | null = null;
  const step = () => {
    if (next === 0) linkTypesByMemo(edges);
    const end = Math.min(rows.length, next + slice);
    for (; next < end; next++) searchTextOf(rows[next]);
    timer = next < rows.length ? setTimeout(step, 0) : null;
  };
  // The first slice waits until the frame that shows the rows is painted and the next one
  // begins: it must not hold up their paint, nor what runs right after that paint.
  if (typeof requestAnimationFrame === "function")
    frame = requestAnimationFrame(() => {
      frame = requestAnimationFrame(() => {
        frame = null;
        timer = setTimeout(step, 0);
      });
    });
  else timer = setTimeout(step, 0);
  return () => {
    if (frame !== null) cancelAnimationFrame(frame);
    if (timer !== null) clearTimeout(timer);
  };
}

/** Per memo, the link types of the links it is source or target of. */
type LinkTypesByMemo = Map<string, Set<string>>;
const linkTypeIndexes = new WeakMap<readonly EdgeRecord[], LinkTypesByMemo>();

function linkTypesByMemo(edges: readonly EdgeRecord[]): LinkTypesByMemo {
  let index = linkTypeIndexes.get(edges);
  if (!index) {
    index = new Map();
    for (const e of edges) {
      for (const id of [e.fromNodeId, e.toNodeId]) {
        const set = index.get(id);
        if (set) set.add(e.edgeTypeId);
        else index.set(id, new Set([e.edgeTypeId]));
      }
    }
    linkTypeIndexes.set(edges, index);
  }
  return index;
}

/**
 * The memos within `depth` link steps of `focusId` (links taken both ways, only of the chosen
 * types when any are chosen), then every neighbour of each expanded memo that is inside,
 * until nothing changes. The focus memo is always inside.
 */
export function focusNeighbourhood(
  focusId: string,
  depth: number,
  expanded: readonly string[],
  edgeTypeIds: readonly string[],
  edges: readonly EdgeRecord[],
): Set<string> {
  const types = edgeTypeIds.length > 0 ? new Set(edgeTypeIds) : null;
  const adjacent = new Map<string, string[]>();
  const link = (a: string, b: string) => {
    const list = adjacent.get(a);
    if (list) list.push(b);
    else adjacent.set(a, [b]);
  };
  for (const e of edges) {
    if (types && !types.has(e.edgeTypeId)) continue;
    link(e.fromNodeId, e.toNodeId);
    link(e.toNodeId, e.fromNodeId);
  }

  const inside = new Set<string>([focusId]);
  let frontier = [focusId];
  for (let level = 0; level < depth && frontier.length > 0; level++) {
    const next: string[] = [];
    for (const id of frontier)
      for (const n of adjacent.get(id) ?? [])
        if (!inside.has(n)) {
          inside.add(n);
          next.push(n);
        }
    frontier = next;
  }

  // An expansion adds its neighbours once it is inside; one that became inside through
  // another expansion is taken on the next round.
  const pending = new Set(expanded);
  let progressed = true;
  while (progressed) {
    progressed = false;
    for (const id of pending) {
      if (!inside.has(id)) continue;
      pending.delete(id);
      progressed = true;
      for (const n of adjacent.get(id) ?? []) inside.add(n);
    }
  }
  return inside;
}

function containsIgnoringCase(text: string | null, part: string): boolean {
  return text !== null && text.toLowerCase().includes(part.toLowerCase());
}

/** Everything about a filter that does not depend on the memo, computed once per pass. */
interface PassContext {
  query: string;
  neighbourhood: Set<string> | null;
  linkTypes: LinkTypesByMemo;
  from: Date | null;
  to: Date | null;
}

/** The last neighbourhood: it stays the same while only the query changes. */
let lastNeighbourhood: {
  edges: readonly EdgeRecord[];
  focusId: string;
  depth: number;
  expanded: readonly string[];
  edgeTypeIds: readonly string[];
  inside: Set<string>;
} | null = null;

function neighbourhoodOf(f: FilterState, edges: readonly EdgeRecord[]): Set<string> {
  const focusId = f.focusNodeId!;
  const last = lastNeighbourhood;
  if (
    last &&
    last.edges === edges &&
    last.focusId === focusId &&
    last.depth === f.focusDepth &&
    last.expanded === f.focusExpanded &&
    last.edgeTypeIds === f.edgeTypeIds
  )
    return last.inside;
  const inside = focusNeighbourhood(focusId, f.focusDepth, f.focusExpanded, f.edgeTypeIds, edges);
  lastNeighbourhood = { edges, focusId, depth: f.focusDepth, expanded: f.focusExpanded, edgeTypeIds: f.edgeTypeIds, inside };
  return inside;
}

function contextOf(f: FilterState, edges: readonly EdgeRecord[]): PassContext {
  return {
    query: normalizeForSearch(f.query),
    neighbourhood: f.focusNodeId !== null ? neighbourhoodOf(f, edges) : null,
    linkTypes: linkTypesByMemo(edges),
    from: f.date && f.date.from ? localDay(f.date.from) : null,
    to: f.date && f.date.to ? localDay(f.date.to, true) : null,
  };
}

function passes(row: MemoRow, f: FilterState, c: PassContext): boolean {
  const n = row.node;
  if (c.neighbourhood && !c.neighbourhood.has(n.id)) return false;

  if (c.query !== "" && searchTextOf(n).includes(c.query) === f.queryNegate) return false;

  if (f.tagIds.length > 0 || f.excludeTagIds.length > 0) {
    const ids = row.tags.map((t) => t.id);
    if (!f.tagIds.every((id) => ids.includes(id))) return false;
    if (f.excludeTagIds.some((id) => ids.includes(id))) return false;
  }

  const touched = c.linkTypes.get(n.id);
  if (f.edgeTypeIds.length > 0 && !f.edgeTypeIds.some((id) => touched?.has(id))) return false;
  if (f.excludeEdgeTypeIds.length > 0 && f.excludeEdgeTypeIds.some((id) => touched?.has(id))) return false;

  if (f.date !== null) {
    const t = n.date ? n.date.getTime() : null;
    const inside = t !== null && (c.from === null || t >= c.from.getTime()) && (c.to === null || t <= c.to.getTime());
    if (inside === f.dateNegate) return false;
  }

  if (f.location !== "" && containsIgnoringCase(n.locationLabel, f.location) === f.locationNegate) return false;
  if (f.url !== "" && containsIgnoringCase(n.url, f.url) === f.urlNegate) return false;

  if (f.hasDate && !n.date) return false;
  if (f.noDate && n.date) return false;
  if (f.hasLocation && n.locationLat === null) return false;
  if (f.noLocation && n.locationLat !== null) return false;
  const hasUrl = typeof n.url === "string" && n.url !== "";
  if (f.hasUrl && !hasUrl) return false;
  if (f.noUrl && hasUrl) return false;
  const hasFile = !!n.fileBookmark && !!n.filePath;
  if (f.hasFile && !hasFile) return false;
  if (f.noFile && hasFile) return false;
  if (f.hasTags && row.tags.length === 0) return false;
  if (f.noTags && row.tags.length > 0) return false;
  if (f.hasLinks && !touched) return false;
  if (f.noLinks && touched) return false;
  return true;
}

/** The last pass, so that typing further into the query only narrows what already passed. */
let lastPass: { rows: readonly MemoRow[]; edges: readonly EdgeRecord[]; filter: FilterState; query: string; result: readonly MemoRow[] } | null =
  null;

function sameExceptQuery(a: FilterState, b: FilterState): boolean {
  for (const key of Object.keys(a) as (keyof FilterState)[]) if (key !== "query" && a[key] !== b[key]) return false;
  return true;
}

/** The rows that pass, in their input order; an inactive filter gives the rows unchanged. */
export function applyFilter(rows: readonly MemoRow[], edges: readonly EdgeRecord[], f: FilterState): readonly MemoRow[] {
  if (!isFilterActive(f)) return rows;
  const c = contextOf(f, edges);
  // A query that contains the previous one keeps only memos that passed before: everything
  // else about the filter being the same, a text holding the longer query holds the shorter.
  const narrows =
    lastPass !== null &&
    lastPass.rows === rows &&
    lastPass.edges === edges &&
    !f.queryNegate &&
    lastPass.query !== "" &&
    c.query.includes(lastPass.query) &&
    sameExceptQuery(lastPass.filter, f);
  const result = (narrows ? lastPass!.result : rows).filter((row) => passes(row, f, c));
  lastPass = { rows, edges, filter: f, query: c.query, result };
  return result;
}
