// Loading everything the memo browser shows: memos, links, tags, link types and covers, in a
// fixed number of reads whatever the number of memos.

import type { EdgeRecord, EdgeTypeRecord, NodeRecord, TagRecord } from "../db/schema";
import { listEdgeTypes } from "../services/edgeType.service";
import { listImagesByHashes } from "../services/image.service";
import { vault } from "../app/ports";
import { listEdges, listNodes, listTagsOfAllNodes } from "../services/node.service";
import { listTags } from "../services/tag.service";
import type { MemoRow } from "./memoRow";

export interface MemoData {
  /** Newest first by creation time. */
  rows: MemoRow[];
  edges: EdgeRecord[];
  tags: TagRecord[];
  edgeTypes: EdgeTypeRecord[];
}

/** Newest first; memos of the same second keep the read's order (by name). */
export function byCreationNewestFirst(a: MemoRow, b: MemoRow): number {
  return b.node.createdAt.getTime() - a.node.createdAt.getTime();
}

/**
 * Reads the memos with their tags and covers. Hidden memos are kept only while the vault is
 * unlocked, and shown through their read view (the fields and tags sealed in their payload).
 */
export async function loadMemoData(options: { unlocked: boolean }): Promise<MemoData> {
  const [nodes, edges, tags, edgeTypes, tagsByNode] = await Promise.all([
    listNodes({ includeHidden: true }),
    listEdges(),
    listTags(),
    listEdgeTypes(),
    listTagsOfAllNodes(),
  ]);

  // A hidden memo's tags are named in its payload, not in the tag table.
  const hidden = options.unlocked ? await vault.get().store.readHiddenListing(nodes.filter((n) => n.hidden)) : [];
  const hiddenRead = new Map(hidden.map((h) => [h.node.id, h]));
  const shown: NodeRecord[] = nodes.flatMap((n) => (!n.hidden ? [n] : (hiddenRead.get(n.id)?.node ?? [])));

  const hashes = shown.map((n) => n.coverImageHash).filter((h): h is string => typeof h === "string" && h !== "");
  const images = hashes.length > 0 ? await listImagesByHashes(hashes) : new Map();

  const rows: MemoRow[] = shown.map((n) => {
    const cover = n.coverImageHash ? images.get(n.coverImageHash) : undefined;
    return {
      node: n,
      tags: (n.hidden ? hiddenRead.get(n.id)?.tags : tagsByNode.get(n.id)) ?? [],
      coverImage: cover ? { hash: cover.hash, ext: cover.ext, byteSize: cover.byteSize } : null,
    };
  });
  rows.sort(byCreationNewestFirst);
  return { rows, edges, tags, edgeTypes };
}
