// Edits of a hidden memo: its fields, tags and links, all kept in its payload.

import { inArray } from "drizzle-orm";
import { db } from "../db/database";
import { NotFoundException, ValidationException, VaultException } from "../core/errors";
import { edgeType, tag, type NodeRecord, type TagRecord } from "../db/schema";
import type { Connection, LinkDirection } from "../services/node.service";
import { moveImagesToVault, syncNoteReferences } from "../services/imageRefs";
import { impliedClosure, listImpliedTags, tagsRemovedWith, type Implication } from "../services/impliedTag.service";
import { listTagsOfNode, NODE_MESSAGES, normalizeSearchTerms, type NodeChanges } from "../services/node.service";
import type { HiddenMemoPayloadV2, PayloadEdge } from "./hiddenPayload";
import { allHiddenPayloads, editablePayload, getRow, incomingHiddenLinks, openPayload, storePayload } from "./hiddenPayloadStore";
import { byTagName, readHidden } from "./hiddenReads";
import { upgradeLegacyPayloads } from "./hiddenUpgrade";
import { VAULT_ERRORS } from "./texts";

export async function editHidden(id: string, changes: NodeChanges): Promise<NodeRecord> {
  await upgradeLegacyPayloads();
  if (changes.coverImageHash !== undefined) throw new VaultException("editWhileHidden", VAULT_ERRORS.coverWhileHidden);
  const { payload } = await editablePayload(id, VAULT_ERRORS.noPayloadToEdit);
  const next: HiddenMemoPayloadV2 = { ...payload };
  if (changes.name !== undefined) next.name = changes.name;
  if (changes.note !== undefined) next.note = changes.note;
  if (changes.url !== undefined) next.url = changes.url;
  if (changes.fileReference !== undefined) next.fileReference = changes.fileReference;
  if (changes.location !== undefined)
    next.location = changes.location
      ? { label: (changes.location.label ?? "").trim(), lat: changes.location.lat, lng: changes.location.lng }
      : null;
  if (changes.searchTerms !== undefined) next.searchTerms = normalizeSearchTerms(changes.searchTerms);
  if (changes.date !== undefined) next.date = changes.date ? changes.date.getTime() : null;
  if (changes.dateEnd !== undefined) next.dateEnd = changes.dateEnd ? changes.dateEnd.getTime() : null;
  if (changes.recurrenceRule !== undefined) next.recurrenceRule = changes.recurrenceRule;
  // An empty start takes the end and the rule with it; the date rules then check what is left.
  if (next.date === null) {
    next.dateEnd = null;
    next.recurrenceRule = null;
  }
  if (next.dateEnd !== null && next.date !== null && next.dateEnd < next.date)
    throw new ValidationException(NODE_MESSAGES.updateSummary, [{ path: "dateEnd", message: NODE_MESSAGES.dateEndBeforeDate }]);
  if (changes.name !== undefined || changes.note !== undefined || changes.searchTerms !== undefined) {
    if (next.name !== payload.name || next.note !== payload.note || JSON.stringify(next.searchTerms) !== JSON.stringify(payload.searchTerms))
      next.embedding = null;
  }
  const stored = await storePayload(id, next);
  if (changes.note !== undefined && changes.note !== payload.note) {
    await syncNoteReferences(id, next.note);
    await moveImagesToVault(id);
  }
  return readHidden(stored);
}

// ---------------------------------------------------------------------------------------------
// Tags and links of hidden memos

export async function tagsOfHidden(id: string): Promise<TagRecord[]> {
  const row = await getRow(id);
  if (!row) throw new NotFoundException("node", id);
  const payload = await openPayload(row);
  if (payload.v !== 2 || payload.tagIds.length === 0) return [];
  return byTagName(await db().select().from(tag).where(inArray(tag.id, payload.tagIds)));
}

export async function addTagToHidden(id: string, tagId: string, implications?: readonly Implication[]): Promise<void> {
  await upgradeLegacyPayloads();
  const { payload } = await editablePayload(id);
  const pairs = implications ?? (await listImpliedTags());
  const tagIds = impliedClosure([...payload.tagIds, tagId], pairs);
  await storePayload(id, { ...payload, tagIds });
}

export async function removeTagFromHidden(id: string, tagId: string, implications?: readonly Implication[]): Promise<void> {
  await upgradeLegacyPayloads();
  const { payload } = await editablePayload(id);
  const pairs = implications ?? (await listImpliedTags());
  const removed = new Set(tagsRemovedWith(tagId, payload.tagIds, pairs));
  await storePayload(id, { ...payload, tagIds: payload.tagIds.filter((t) => !removed.has(t)) });
}

export async function addLinkToHidden(id: string, otherId: string, edgeTypeId: string, direction: LinkDirection = "outgoing"): Promise<void> {
  await upgradeLegacyPayloads();
  if (otherId === id) throw new ValidationException(VAULT_ERRORS.invalidLink, [{ path: "toNodeId", message: VAULT_ERRORS.selfLink }]);
  const { payload } = await editablePayload(id);
  if (payload.edges.some((e) => e.direction === direction && e.otherNodeId === otherId && e.edgeTypeId === edgeTypeId)) return;
  const added: PayloadEdge = { id: crypto.randomUUID(), otherNodeId: otherId, edgeTypeId, direction };
  await storePayload(id, { ...payload, edges: [...payload.edges, added] });
}

type LinkChange = (e: PayloadEdge) => PayloadEdge | null;

/** Changes one link in this memo's payload and, when the other memo is hidden, in its payload too. */
async function changeLink(id: string, edgeId: string, change: LinkChange, check?: (payload: HiddenMemoPayloadV2, found: PayloadEdge) => boolean): Promise<void> {
  await upgradeLegacyPayloads();
  const { payload } = await editablePayload(id);
  const found = payload.edges.find((e) => e.id === edgeId);
  if (!found) throw new NotFoundException("edge", edgeId);
  if (check && !check(payload, found)) return;
  const apply = (edges: PayloadEdge[]) =>
    edges.flatMap((e) => {
      if (e.id !== edgeId) return [e];
      const next = change(e);
      return next ? [next] : [];
    });
  await storePayload(id, { ...payload, edges: apply(payload.edges) });
  const other = await getRow(found.otherNodeId);
  if (!other?.hidden || !other.encryptedPayload) return;
  const otherPayload = await openPayload(other);
  if (otherPayload.v !== 2 || !otherPayload.edges.some((e) => e.id === edgeId)) return;
  await storePayload(other.id, { ...otherPayload, edges: apply(otherPayload.edges) });
}

export function reverseLinkOfHidden(id: string, edgeId: string): Promise<void> {
  return changeLink(id, edgeId, (e) => ({ ...e, direction: e.direction === "outgoing" ? "incoming" : "outgoing" }));
}

export function retypeLinkOfHidden(id: string, edgeId: string, edgeTypeId: string): Promise<void> {
  return changeLink(
    id,
    edgeId,
    (e) => ({ ...e, edgeTypeId }),
    (payload, found) => {
      if (found.edgeTypeId === edgeTypeId) return false;
      const clash = payload.edges.some(
        (e) => e.id !== edgeId && e.direction === found.direction && e.otherNodeId === found.otherNodeId && e.edgeTypeId === edgeTypeId,
      );
      if (clash) throw new ValidationException(VAULT_ERRORS.retypeSummary, [{ path: "edgeTypeId", message: VAULT_ERRORS.retypeIssue }]);
      return true;
    },
  );
}

export function removeLinkOfHidden(id: string, edgeId: string): Promise<void> {
  return changeLink(id, edgeId, () => null);
}

/** The payload's links as the detail shows them, other memos read (hidden ones through their payload). */
export async function connectionsOfHidden(id: string): Promise<Connection[]> {
  await upgradeLegacyPayloads();
  const { payload } = await editablePayload(id);
  const all = await allHiddenPayloads();
  const known = new Set(payload.edges.map((e) => e.id));
  const links = [...payload.edges, ...(await incomingHiddenLinks(id, all)).filter((e) => !known.has(e.id))];
  const types = new Map((await db().select().from(edgeType)).map((t) => [t.id, t]));
  const out: Connection[] = [];
  for (const e of links) {
    const other = await getRow(e.otherNodeId);
    const otherNode = other ? await readHidden(other) : null;
    const otherTags = other && !other.hidden ? await listTagsOfNode(other.id) : [];
    out.push({
      edgeId: e.id,
      direction: e.direction,
      otherNode,
      otherNodeId: e.otherNodeId,
      otherTags,
      edgeType: types.get(e.edgeTypeId) ?? null,
      edgeTypeId: e.edgeTypeId,
    });
  }
  return out;
}
