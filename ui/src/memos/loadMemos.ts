// Loading everything the memo browser shows: memos, links, tags, link types and covers, in a
// fixed number of reads whatever the number of memos. The head of the list (what the first
// screen shows, with the figures counted in SQLite) can be read first, so it is painted
// before the whole list is read.

import type { EdgeRecord, EdgeTypeRecord, ImageRecord, NodeRecord, TagRecord } from "../db/schema";
import { listEdgeTypes } from "../services/edgeType.service";
import { listImagesByHashes } from "../services/image.service";
import { vault } from "../app/ports";
import {
  countNodesCreatedIn,
  decodeMemoListing,
  dropEarlyMemoListing,
  listHiddenNodes,
  listCoversOfNewestNodes,
  listNewestNodes,
  listTagsOfNewestNodes,
  memoListFigures,
  readMemoListingEarly,
  takeMemoListing,
} from "../services/node.service";
import { listTags } from "../services/tag.service";
import { EarlyRead } from "../services/earlyRead";
import { SESSION_GAP_MS, captureSessions, dayGroups, type HomeStats } from "./listing";
import type { MemoRow } from "./memoRow";

export interface MemoData {
  /** Newest first by creation time. */
  rows: MemoRow[];
  edges: EdgeRecord[];
  tags: TagRecord[];
  edgeTypes: EdgeTypeRecord[];
  /** Set while `rows` holds only the head of the list and `edges` is still empty: the
   *  figures of the whole list, for the home overview. */
  head?: ListHead;
}

export interface ListHead {
  stats: HomeStats;
  /** Number of capture sessions of the whole list. */
  sessions: number;
  /** Memos of the latest session by local day of creation (the day headings' counts). */
  dayCounts: Map<string, number>;
  /** Memos per tag and links per link type (the filter menu's counts). */
  tagUses: Map<string, number>;
  edgeTypeUses: Map<string, number>;
}

/** More than the tallest window shows of the home overview and its cards. */
export const HEAD_ROWS = 50;

/** Newest first; memos of the same second keep the read's order (by name). */
export function byCreationNewestFirst(a: MemoRow, b: MemoRow): number {
  return b.node.createdAt.getTime() - a.node.createdAt.getTime();
}

/** Hidden memos are shown through their read view: the fields and tags sealed in their
 *  payload (a hidden memo has no rows in the tag table). */
async function readViews(nodes: readonly NodeRecord[]): Promise<{ shown: NodeRecord[]; hiddenTags: Map<string, TagRecord[]> }> {
  const listing = await vault.get().store.readHiddenListing(nodes.filter((n) => n.hidden));
  const read = new Map(listing.map((h) => [h.node.id, h]));
  const shown = nodes.flatMap((n) => (!n.hidden ? [n] : (read.get(n.id)?.node ?? [])));
  return { shown, hiddenTags: new Map(listing.map((h) => [h.node.id, h.tags])) };
}

async function coverRows(nodes: readonly NodeRecord[]): Promise<Map<string, ImageRecord>> {
  const hashes = nodes.map((n) => n.coverImageHash).filter((h): h is string => typeof h === "string" && h !== "");
  return hashes.length > 0 ? listImagesByHashes(hashes) : new Map();
}

/** A hidden memo's tags are named in its payload; an old-format payload left them in the tag
 *  table. One of the two holds them. */
function hiddenMemoTags(sealed: TagRecord[] | undefined, table: TagRecord[] | undefined): TagRecord[] {
  if (!table?.length) return sealed ?? [];
  if (!sealed?.length) return table;
  const seen = new Set(sealed.map((t) => t.id));
  return [...sealed, ...table.filter((t) => !seen.has(t.id))];
}

function memoRows(
  nodes: readonly NodeRecord[],
  tagsByNode: Map<string, TagRecord[]>,
  hiddenTags: Map<string, TagRecord[]>,
  images: Map<string, ImageRecord>,
): MemoRow[] {
  const rows: MemoRow[] = nodes.map((n) => {
    const cover = n.coverImageHash ? images.get(n.coverImageHash) : undefined;
    return {
      node: n,
      tags: n.hidden ? hiddenMemoTags(hiddenTags.get(n.id), tagsByNode.get(n.id)) : (tagsByNode.get(n.id) ?? []),
      coverImage: cover ? { hash: cover.hash, ext: cover.ext, byteSize: cover.byteSize } : null,
    };
  });
  rows.sort(byCreationNewestFirst);
  return rows;
}

/**
 * Reads the memos with their tags and covers. Hidden memos are kept only while the vault is
 * unlocked, and shown through their read view (the fields and tags sealed in their payload).
 */
export function loadMemoData(options: { unlocked: boolean }): Promise<MemoData> {
  return startMemoData(options)();
}

/**
 * Sends the first screen's reads (the head of the list, as a locked vault shows it) and the
 * whole list's as soon as the database is open: the host reads while the page loads its
 * frame and draws its first frame, rather than from when the list is first drawn. The list's
 * first load takes the answers while nothing was written since; a list that is not shown
 * first drops them (`dropEarlyMemoData`), so a later first load never shows what was read at
 * start-up.
 */
export function readMemoDataEarly(): void {
  earlyHead.start();
  readMemoListingEarly();
}

export function dropEarlyMemoData(): void {
  earlyHead.drop();
  dropEarlyMemoListing();
}

/**
 * `loadMemoData` in two steps: the reads are sent now (or were at start-up), and the answer is
 * decoded (on this thread) when the function it answers is called, so the host can read while
 * the page paints.
 */
export function startMemoData(options: { unlocked: boolean }): () => Promise<MemoData> {
  const listing = takeMemoListing();
  const edgeTypes = Promise.resolve(listEdgeTypes());
  edgeTypes.catch(() => undefined);
  return async () => {
    const { nodes, edges, tagsByNode, tags } = await decodeMemoListing(listing);
    const { shown, hiddenTags } = await readViews(options.unlocked ? nodes : nodes.filter((n) => !n.hidden));
    return { rows: memoRows(shown, tagsByNode, hiddenTags, await coverRows(shown)), edges, tags, edgeTypes: await edgeTypes };
  };
}

/** The head's reads, every one sent at once (ahead of the launch work the frame starts meanwhile). */
export function sendHeadReads(newest: { includeHidden: boolean; limit: number }) {
  return Promise.all([
    listNewestNodes(newest),
    memoListFigures({ includeHidden: newest.includeHidden, gapSeconds: SESSION_GAP_MS / 1000 }),
    listTags(),
    listEdgeTypes(),
    newest.includeHidden ? listHiddenNodes() : Promise.resolve([]),
    listTagsOfNewestNodes(newest),
    listCoversOfNewestNodes(newest),
  ]);
}

/** The head's reads sent at start-up: the vault is locked when the page starts. */
const earlyHead = new EarlyRead(() => {
  const reads = sendHeadReads({ includeHidden: false, limit: HEAD_ROWS });
  // A failure is met by the first load, which reads again.
  reads.catch(() => undefined);
  return reads;
});

/**
 * The head of the list: its first `limit` memos in the list's order, with their tags and
 * covers, and the figures of the whole list. Each of its rows is the row `loadMemoData` gives
 * for the same memo.
 */
export async function loadMemoHead(options: { unlocked: boolean; limit?: number }): Promise<MemoData> {
  const includeHidden = options.unlocked;
  const newest = { includeHidden, limit: options.limit ?? HEAD_ROWS };
  // The reads sent at start-up answer only the head they read: locked, of HEAD_ROWS rows.
  const sent = earlyHead.take();
  const early = sent && !includeHidden && newest.limit === HEAD_ROWS ? sent : null;
  const [nodes, figures, tags, edgeTypes, hidden, tagsByNode, covers] = await (early
    ? early.catch(() => sendHeadReads(newest))
    : sendHeadReads(newest));
  const read = await readViews(hidden);
  const views = new Map(read.shown.map((n) => [n.id, n]));
  // A hidden memo's place and cover are sealed in its payload, out of the reads' sight.
  const hiddenPlaces = [...views.values()].filter((n) => n.locationLat !== null).length;
  const shown = nodes.map((n) => views.get(n.id) ?? n);
  const sealedCovers = shown.filter((n) => n.hidden && n.coverImageHash && !covers.has(n.coverImageHash));
  for (const [hash, row] of await coverRows(sealedCovers)) covers.set(hash, row);
  const rows = memoRows(shown, tagsByNode, read.hiddenTags, covers);
  // The tag table's counts leave out the tags hidden memos' payloads name (a payload that
  // names tags left none in the table).
  const tagUses = new Map(figures.tagUses);
  for (const sealed of read.hiddenTags.values()) for (const t of sealed) tagUses.set(t.id, (tagUses.get(t.id) ?? 0) + 1);

  // The day headings of the latest session count its memos beyond the head too: only its
  // last day can go on past the head, and only when the session does.
  const session = captureSessions(rows)[0]?.rows ?? [];
  const days = dayGroups(session);
  const dayCounts = new Map(days.map((d) => [d.key, d.rows.length]));
  const last = days[days.length - 1];
  if (last && session.length === rows.length && rows.length < figures.memos) {
    const from = new Date(last.date.getFullYear(), last.date.getMonth(), last.date.getDate());
    const to = new Date(from.getFullYear(), from.getMonth(), from.getDate() + 1);
    const [n] = await countNodesCreatedIn([{ from, to }], { includeHidden, since: figures.latestSessionFrom });
    dayCounts.set(last.key, n);
  }
  return {
    rows,
    edges: [],
    tags,
    edgeTypes,
    head: {
      stats: { memos: figures.memos, tags: tags.length, links: figures.links, places: figures.places + hiddenPlaces },
      sessions: figures.sessions,
      dayCounts,
      tagUses,
      edgeTypeUses: figures.edgeTypeUses,
    },
  };
}
