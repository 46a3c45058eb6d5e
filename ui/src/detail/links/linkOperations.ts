// The links editor's operations, for a visible memo through the link services and for a
// hidden one through the hidden-memo operations.

import { withTransaction, type Db } from "../../db/database";
import type { EdgeTypeRecord } from "../../db/schema";
import { embeddings, vault } from "../../app/ports";
import { changeEdgeType, createEdge, deleteEdge, reverseEdge } from "../../services/edge.service";
import { createEdgeType } from "../../services/edgeType.service";
import { createNode, deleteNode } from "../../services/node.service";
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

/**
 * Creates a memo (the trimmed name, or "Untitled memo") linked to the owner, queues it for
 * embedding and answers its id. When the link fails no memo stays behind, so trying again
 * makes no second one: for a visible owner both writes are one transaction; a hidden owner's
 * link goes into the vault's payload, outside the database's transaction, so there the new
 * memo is removed again after a failed link.
 */
export async function createMemoAndLink(
  owner: LinkOwner,
  name: string,
  edgeTypeId: string,
  direction: LinkDirection,
): Promise<string> {
  const input = { name: name.trim() || LINKS.untitled };
  let id: string;
  if (!owner.hidden) {
    id = await withTransaction(async (tx) => {
      const memo = await createNode(input, tx);
      await addLink(owner, memo.id, edgeTypeId, direction, tx);
      return memo.id;
    });
  } else {
    id = (await createNode(input)).id;
    try {
      await addLink(owner, id, edgeTypeId, direction);
    } catch (error) {
      await deleteNode(id).catch(() => undefined);
      throw error;
    }
  }
  embeddings.get().queueForReembedding([id]);
  return id;
}

export function createLinkType(name: string): Promise<EdgeTypeRecord> {
  return createEdgeType({ name: name.trim(), colorHex: randomPaletteColor() });
}

/** The "related to" link type, created when missing. */
export function defaultLinkType(): Promise<EdgeTypeRecord> {
  return ensureGenericLinkType();
}
