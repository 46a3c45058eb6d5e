// The links editor's operations, for a visible memo through the link services and for a
// hidden one through the hidden-memo operations.

import type { Db } from "../../db/database";
import type { EdgeTypeRecord } from "../../db/schema";
import { embeddings, vault } from "../../app/ports";
import { changeEdgeType, createEdge, deleteEdge, reverseEdge } from "../../services/edge.service";
import { createEdgeType } from "../../services/edgeType.service";
import { createNode } from "../../services/node.service";
import { randomPaletteColor } from "../../services/palette";
import { ensureGenericLinkType } from "../../services/seed.service";
import { LINKS } from "../texts";
import type { Connection, LinkDirection } from "./connections";

export interface LinkOwner {
  id: string;
  hidden: boolean;
}

export async function removeLink(owner: LinkOwner, connection: Connection): Promise<void> {
  if (owner.hidden) await vault.get().view.removeLink(owner.id, connection.edgeId);
  else await deleteEdge(connection.edgeId);
}

export async function reverseLink(owner: LinkOwner, connection: Connection): Promise<void> {
  if (owner.hidden) await vault.get().view.reverseLink(owner.id, connection.edgeId);
  else await reverseEdge(connection.edgeId);
}

export async function retypeLink(owner: LinkOwner, connection: Connection, edgeTypeId: string): Promise<void> {
  if (owner.hidden) await vault.get().view.retypeLink(owner.id, connection.edgeId, edgeTypeId);
  else await changeEdgeType(connection.edgeId, edgeTypeId);
}

export async function addLink(
  owner: LinkOwner,
  targetId: string,
  edgeTypeId: string,
  direction: LinkDirection,
  tx?: Db,
): Promise<void> {
  if (owner.hidden) {
    await vault.get().view.addLink(owner.id, targetId, edgeTypeId, direction);
    return;
  }
  const [fromNodeId, toNodeId] = direction === "outgoing" ? [owner.id, targetId] : [targetId, owner.id];
  await createEdge({ fromNodeId, toNodeId, edgeTypeId }, tx);
}

/** Creates a memo (the trimmed name, or "Untitled memo"), queues it for embedding and links it; answers its id. */
export async function createMemoAndLink(
  owner: LinkOwner,
  name: string,
  edgeTypeId: string,
  direction: LinkDirection,
): Promise<string> {
  const memo = await createNode({ name: name.trim() || LINKS.untitled });
  embeddings.get().queueForReembedding([memo.id]);
  await addLink(owner, memo.id, edgeTypeId, direction);
  return memo.id;
}

export function createLinkType(name: string): Promise<EdgeTypeRecord> {
  return createEdgeType({ name: name.trim(), colorHex: randomPaletteColor() });
}

/** The "related to" link type, created when missing. */
export function defaultLinkType(): Promise<EdgeTypeRecord> {
  return ensureGenericLinkType();
}
