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
  listEdges,
  listHiddenNodes,
  listNewestNodes,
  listNodes,
  listTagsOfAllNodes,
  listTagsOfNodes,
  memoListFigures,
} from "../services/node.service";
import { listTags } from "../services/tag.service";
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

/** Hidden memos are shown through their read view (the fields sealed in their payload). */
async function readViews(nodes: readonly NodeRecord[]): Promise<NodeRecord[]> {
  const shown: NodeRecord[] = [];
  for (const n of nodes) shown.push(n.hidden ? await vault.get().store.readHidden(n) : n);
  return shown;
}

async function coverRows(nodes: readonly NodeRecord[]): Promise<Map<string, ImageRecord>> {
  const hashes = nodes.map((n) => n.coverImageHash).filter((h): h is string => typeof h === "string" && h !== "");
  return hashes.length > 0 ? listImagesByHashes(hashes) : new Map();
}

function memoRows(nodes: readonly NodeRecord[], tagsByNode: Map<string, TagRecord[]>, images: Map<string, ImageRecord>): MemoRow[] {
  const rows: MemoRow[] = nodes.map((n) => {
    const cover = n.coverImageHash ? images.get(n.coverImageHash) : undefined;
    return {
      node: n,
      tags: tagsByNode.get(n.id) ?? [],
      coverImage: cover ? { hash: cover.hash, ext: cover.ext, byteSize: cover.byteSize } : null,
    };
  });
  rows.sort(byCreationNewestFirst);
  return rows;
}

/**
 * Reads the memos with their tags and covers. Hidden memos are kept only while the vault is
 * unlocked.
 */
export async function loadMemoData(options: { unlocked: boolean }): Promise<MemoData> {
  const [nodes, edges, tags, edgeTypes, tagsByNode] = await Promise.all([
    listNodes({ includeHidden: true }),
    listEdges(),
    listTags(),
    listEdgeTypes(),
    listTagsOfAllNodes(),
  ]);
  const shown = await readViews(options.unlocked ? nodes : nodes.filter((n) => !n.hidden));
  return { rows: memoRows(shown, tagsByNode, await coverRows(shown)), edges, tags, edgeTypes };
}

/**
 * The head of the list: its first `limit` memos in the list's order, with their tags and
 * covers, and the figures of the whole list. Each of its rows is the row `loadMemoData` gives
 * for the same memo.
 */
export async function loadMemoHead(options: { unlocked: boolean; limit?: number }): Promise<MemoData> {
  const includeHidden = options.unlocked;
  const [nodes, figures, tags, edgeTypes, hidden] = await Promise.all([
    listNewestNodes({ includeHidden, limit: options.limit ?? HEAD_ROWS }),
    memoListFigures({ includeHidden, gapSeconds: SESSION_GAP_MS / 1000 }),
    listTags(),
    listEdgeTypes(),
    includeHidden ? listHiddenNodes() : [],
  ]);
  // A hidden memo's place is sealed in its payload, out of the count's sight.
  const hiddenPlaces = (await readViews(hidden)).filter((n) => n.locationLat !== null).length;
  const shown = await readViews(nodes);
  const [tagsByNode, images] = await Promise.all([listTagsOfNodes(shown.map((n) => n.id)), coverRows(shown)]);
  const rows = memoRows(shown, tagsByNode, images);

  // The day headings of the latest session count its memos beyond the head too.
  const days = dayGroups(captureSessions(rows)[0]?.rows ?? []);
  const spans = days.map((d) => {
    const from = new Date(d.date.getFullYear(), d.date.getMonth(), d.date.getDate());
    return { from, to: new Date(from.getFullYear(), from.getMonth(), from.getDate() + 1) };
  });
  const counts = await countNodesCreatedIn(spans, { includeHidden, since: figures.latestSessionFrom });
  return {
    rows,
    edges: [],
    tags,
    edgeTypes,
    head: {
      stats: { memos: figures.memos, tags: tags.length, links: figures.links, places: figures.places + hiddenPlaces },
      sessions: figures.sessions,
      dayCounts: new Map(days.map((d, i) => [d.key, counts[i]])),
      tagUses: figures.tagUses,
      edgeTypeUses: figures.edgeTypeUses,
    },
  };
}
