// A memo's links as its detail sees them (`Connection`), and the choices the links editor
// offers: which links a search keeps, which link types and which memos a picker lists.

import type { EdgeTypeRecord, NodeRecord, TagRecord } from "../../db/schema";
import { getNode, listEdgesOfNode, listTagsOfNode, type Connection, type LinkDirection } from "../../services/node.service";

export type { Connection, LinkDirection };

/** The links of a visible memo, in their stored order, each other memo read once. */
export async function buildConnections(nodeId: string, edgeTypes: readonly EdgeTypeRecord[]): Promise<Connection[]> {
  const edges = await listEdgesOfNode(nodeId);
  const otherIds = [...new Set(edges.map((e) => (e.fromNodeId === nodeId ? e.toNodeId : e.fromNodeId)))];
  const others = new Map<string, { node: NodeRecord | null; tags: TagRecord[] }>();
  await Promise.all(
    otherIds.map(async (id) => {
      const other = await getNode(id);
      others.set(id, { node: other, tags: other ? await listTagsOfNode(id) : [] });
    }),
  );
  const types = new Map(edgeTypes.map((t) => [t.id, t]));
  return edges.map((e) => {
    const outgoing = e.fromNodeId === nodeId;
    const otherNodeId = outgoing ? e.toNodeId : e.fromNodeId;
    const other = others.get(otherNodeId);
    return {
      edgeId: e.id,
      direction: outgoing ? "outgoing" : "incoming",
      otherNode: other?.node ?? null,
      otherNodeId,
      otherTags: other?.tags ?? [],
      edgeType: types.get(e.edgeTypeId) ?? null,
      edgeTypeId: e.edgeTypeId,
    };
  });
}

const contains = (text: string, part: string) => text.toLowerCase().includes(part.toLowerCase());
const sameName = (a: string, b: string) => a.toLowerCase() === b.toLowerCase();

export const PICKER_LIMIT = 8;

/** The links whose other memo's name or link type's name contains the trimmed search. */
export function filterConnections(connections: readonly Connection[], search: string): Connection[] {
  const text = search.trim();
  if (!text) return [...connections];
  return connections.filter(
    (c) => (c.otherNode !== null && contains(c.otherNode.name, text)) || (c.edgeType !== null && contains(c.edgeType.name, text)),
  );
}

/** The first link types whose name contains the text. */
export function matchingTypes(types: readonly EdgeTypeRecord[], text: string, limit = PICKER_LIMIT): EdgeTypeRecord[] {
  const query = text.trim();
  return types.filter((t) => contains(t.name, query)).slice(0, limit);
}

/** Whether a "Create" row is offered: some text, and no link type of exactly that name. */
export function offersNewType(types: readonly EdgeTypeRecord[], text: string): boolean {
  const name = text.trim();
  return name !== "" && !types.some((t) => sameName(t.name, name));
}

/**
 * The memos the add-link panel offers for a type and a direction: candidates not already
 * linked to this memo with that type in that direction, whose name contains the text.
 */
export function matchingCandidates(
  candidates: readonly NodeRecord[],
  connections: readonly Connection[],
  edgeTypeId: string,
  direction: LinkDirection,
  text: string,
  limit = PICKER_LIMIT,
): NodeRecord[] {
  const linked = new Set(
    connections.filter((c) => c.edgeTypeId === edgeTypeId && c.direction === direction).map((c) => c.otherNodeId),
  );
  const query = text.trim();
  return candidates.filter((n) => !linked.has(n.id) && contains(n.name, query)).slice(0, limit);
}

/** Whether a "Create" memo row is offered: some text, and no candidate at all of that name. */
export function offersNewMemo(candidates: readonly NodeRecord[], text: string): boolean {
  const name = text.trim();
  return name !== "" && !candidates.some((n) => sameName(n.name, name));
}
