// Reading everything the memo detail shows, and the one save rule behind every field.

import type { EdgeTypeRecord, NodeRecord, TagRecord } from "../db/schema";
import { embeddings, vault, type ImageRow } from "../app/ports";
import { listEdgeTypes } from "../services/edgeType.service";
import { listImpliedTags, type Implication } from "../services/impliedTag.service";
import { getNode, listNodes, listTagsOfNode, updateNode, type NodeChanges } from "../services/node.service";
import { listTags } from "../services/tag.service";
import { failureMessage } from "../ipc";
import { getImage } from "../services/image.service";
import { buildConnections, type Connection } from "./links/connections";
import { DETAIL } from "./texts";

export interface DetailData {
  node: NodeRecord;
  tags: TagRecord[];
  allTags: TagRecord[];
  impliedEdges: Implication[];
  connections: Connection[];
  edgeTypes: EdgeTypeRecord[];
  /** Every memo that is not hidden (link targets). */
  allNodes: NodeRecord[];
  coverImage: ImageRow | null;
}

export type DetailState =
  | { kind: "loading" }
  | { kind: "missing" }
  | { kind: "error"; message: string }
  | { kind: "hidden_locked"; node: NodeRecord }
  | { kind: "ready"; data: DetailData };

export async function readCover(node: NodeRecord): Promise<ImageRow | null> {
  const row = node.coverImageHash ? await getImage(node.coverImageHash) : null;
  return row && { hash: row.hash, ext: row.ext, byteSize: row.byteSize };
}

/** Everything the detail shows for one memo, or the state that replaces it. */
export async function loadDetail(nodeId: string, vaultUnlocked: boolean): Promise<DetailState> {
  try {
    let node = await getNode(nodeId);
    if (!node) return { kind: "missing" };
    if (node.hidden && !vaultUnlocked) return { kind: "hidden_locked", node };

    const [edgeTypes, allTags, allNodes, impliedEdges] = await Promise.all([
      listEdgeTypes(),
      listTags(),
      listNodes({ includeHidden: false }),
      listImpliedTags(),
    ]);

    let tags: TagRecord[];
    let connections: Connection[];
    if (!node.hidden) {
      [tags, connections] = await Promise.all([listTagsOfNode(nodeId), buildConnections(nodeId, edgeTypes)]);
    } else {
      if (!(await vault.get().session.ensureUnlocked())) return { kind: "hidden_locked", node };
      const again = await getNode(nodeId);
      if (!again) return { kind: "missing" };
      const hidden = vault.get().view;
      node = await hidden.readView(again);
      [tags, connections] = await Promise.all([hidden.tags(nodeId), hidden.connections(nodeId)]);
    }
    const coverImage = await readCover(node);
    return { kind: "ready", data: { node, tags, allTags, impliedEdges, connections, edgeTypes, allNodes, coverImage } };
  } catch (error) {
    return { kind: "error", message: failureMessage(error, DETAIL.loadFailed) };
  }
}

/** A memo change from one field. */
export type SavePatch = NodeChanges;

export type SaveOutcome =
  | { kind: "failed"; message: string }
  | { kind: "saved"; node: NodeRecord; coverImage?: ImageRow | null };

/**
 * The save rule: writes only the given fields, queues a visible memo for a fresh embedding
 * when the field asks for it, and says what the detail must re-read.
 */
export async function saveMemo(id: string, patch: SavePatch, options: { reembed?: boolean } = {}): Promise<SaveOutcome> {
  try {
    const saved = await updateNode({ id, ...patch });
    if (options.reembed && !saved.hidden) embeddings.get().queueForReembedding([saved.id]);
    if (patch.coverImageHash !== undefined) return { kind: "saved", node: saved, coverImage: await readCover(saved) };
    return { kind: "saved", node: saved };
  } catch (error) {
    return { kind: "failed", message: failureMessage(error, DETAIL.saveFailed) };
  }
}
