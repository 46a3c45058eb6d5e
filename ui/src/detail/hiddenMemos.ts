// Operations on hidden memos (their fields, tags and links live in the vault's encrypted
// payload). The vault is not part of this build yet: a hidden memo can only show as locked,
// and each operation fails plainly. The vault feature replaces the bodies here.

import type { NodeRecord, TagRecord } from "../db/schema";
import type { Connection, LinkDirection } from "./links/connections";

export const HIDDEN_UNAVAILABLE = "Hidden memos cannot be opened in this build yet: the vault is not available.";

function unavailable(): never {
  throw new Error(HIDDEN_UNAVAILABLE);
}

/** The memo as read from its payload. */
export async function readViewOfHidden(_node: NodeRecord): Promise<NodeRecord> {
  return unavailable();
}

export async function tagsOfHidden(_nodeId: string): Promise<TagRecord[]> {
  return unavailable();
}

export async function connectionsOfHidden(_nodeId: string): Promise<Connection[]> {
  return unavailable();
}

export async function addTagToHidden(_nodeId: string, _tagId: string): Promise<void> {
  unavailable();
}

export async function removeTagFromHidden(_nodeId: string, _tagId: string): Promise<void> {
  unavailable();
}

export async function removeLinkOfHidden(_nodeId: string, _edgeId: string): Promise<void> {
  unavailable();
}

export async function reverseLinkOfHidden(_nodeId: string, _edgeId: string): Promise<void> {
  unavailable();
}

export async function retypeLinkOfHidden(_nodeId: string, _edgeId: string, _edgeTypeId: string): Promise<void> {
  unavailable();
}

export async function addLinkToHidden(
  _nodeId: string,
  _targetId: string,
  _edgeTypeId: string,
  _direction: LinkDirection,
): Promise<void> {
  unavailable();
}
