// Writes of memos. Hidden memos and image references are handed to their features through
// the vault and image ports.

import { eq } from "drizzle-orm";
import { insertRows } from "../../db/bulkInsert";
import { db, handleOf, type Db } from "../../db/database";
import { NotFoundException, ValidationException, VaultException } from "../../core/errors";
import { newId, node, nodeEmbedding, type NodeRecord } from "../../db/schema";
import { images, vault } from "../ports";
import { noteNodeWrite } from "./changes";
import { getNode } from "./reads";
import { normalizeSearchTerms, trimOrNull } from "./text";
import {
  NODE_MESSAGES,
  type CreateNodeInput,
  type FileReferenceInput,
  type LocationInput,
  type NodeChanges,
  type UpdateNodeInput,
} from "./types";
import { timeIssues, UPDATE_FIELDS, validateCreate, validateUpdate, type ValidUpdate } from "./validation";

function locationColumns(location: LocationInput | null) {
  return location
    ? { locationLabel: trimOrNull(location.label), locationLat: location.lat, locationLng: location.lng }
    : { locationLabel: null, locationLat: null, locationLng: null };
}

function fileColumns(ref: FileReferenceInput | null) {
  return ref ? { fileBookmark: ref.bookmark, filePath: ref.path } : { fileBookmark: null, filePath: null };
}

async function insertValues(input: CreateNodeInput) {
  const valid = await validateCreate(input);
  return {
    name: valid.name,
    note: valid.note ?? null,
    hidden: false,
    date: valid.date ?? null,
    dateEnd: valid.dateEnd ?? null,
    recurrenceRule: valid.recurrenceRule ?? null,
    url: valid.url ?? null,
    ...fileColumns(valid.fileReference ?? null),
    ...locationColumns(valid.location ?? null),
    searchTerms: normalizeSearchTerms(valid.searchTerms),
  };
}

/** Creates a memo; given a transaction handle, inside that transaction. */
export async function createNode(input: CreateNodeInput, tx?: Db): Promise<NodeRecord> {
  const [row] = await handleOf(tx).insert(node).values(await insertValues(input)).returning();
  noteNodeWrite();
  return row;
}

/**
 * Creates many memos with a few statements instead of one per memo (every statement is a round
 * trip through the host's bridge). Each input is validated as `createNode` does, all of them
 * before anything is written; `createdAt` gives a memo its creation time instead of now.
 * Answers the new ids in the order of the inputs.
 */
export async function createNodes(
  inputs: readonly (CreateNodeInput & { createdAt?: Date })[],
  tx?: Db,
): Promise<string[]> {
  const now = new Date();
  // Every input is checked before any is written.
  const rows = [];
  for (const { createdAt, ...input } of inputs) rows.push({ ...(await insertValues(input)), id: newId(), createdAt: createdAt ?? now });
  await insertRows(handleOf(tx), node, rows);
  noteNodeWrite();
  return rows.map((row) => row.id);
}

function changesOf(valid: ValidUpdate): NodeChanges {
  const changes: NodeChanges = {};
  for (const field of UPDATE_FIELDS) {
    if (field === "hidden") continue;
    const value = valid[field];
    if (value !== undefined) (changes as Record<string, unknown>)[field] = value;
  }
  if (changes.searchTerms !== undefined) changes.searchTerms = normalizeSearchTerms(changes.searchTerms);
  return changes;
}

/**
 * Updates a memo: a visible memo's row and then its image references, a hidden one's payload
 * through the vault, and hiding or unhiding.
 */
export async function updateNode(input: UpdateNodeInput): Promise<NodeRecord> {
  const updated = await writeUpdate(input);
  noteNodeWrite();
  return updated;
}

/**
 * Updates a visible memo's row inside the caller's transaction. A hidden memo, or a change of
 * hiding, fails with "editWhileHidden" (its payload belongs to the vault). The image references
 * of a changed note or cover are left to the caller, who brings them up to date after the
 * commit (`images.get().noteChanged` / `coverChanged`).
 */
export async function updateNodeRow(input: UpdateNodeInput, tx: Db): Promise<NodeRecord> {
  const valid = await validateUpdate(input);
  const row = await getNode(valid.id, tx);
  if (!row) throw new NotFoundException("node", valid.id);
  if (row.hidden || valid.hidden !== undefined) throw new VaultException("editWhileHidden", NODE_MESSAGES.hiddenInTransaction);
  const updated = await writeRow(row, changesOf(valid), tx);
  noteNodeWrite();
  return updated;
}

async function writeUpdate(input: UpdateNodeInput): Promise<NodeRecord> {
  const valid = await validateUpdate(input);
  const { id } = valid;
  const changes = changesOf(valid);
  const editsFields = Object.keys(changes).length > 0;

  let row = await getNode(id);
  if (!row) throw new NotFoundException("node", id);

  if (row.hidden || valid.hidden === true) {
    await vault.get().store.upgradeLegacyPayloads();
    row = await getNode(id);
    if (!row) throw new NotFoundException("node", id);
  }

  if (row.hidden) {
    if (valid.hidden === false) {
      if (editsFields) throw new VaultException("editWhileHidden", NODE_MESSAGES.unhideStandalone);
      return vault.get().store.unhide(id);
    }
    if (editsFields) return vault.get().store.editHidden(id, changes);
    return vault.get().store.readHidden(row);
  }

  if (valid.hidden === true) {
    if (editsFields)
      throw new ValidationException(NODE_MESSAGES.hideStandalone, [
        { path: "hidden", message: NODE_MESSAGES.hideStandaloneIssue },
      ]);
    return vault.get().store.hide(id);
  }

  const updated = await writeRow(row, changes, db());
  if (changes.note !== undefined) await images.get().noteChanged(id, changes.note);
  if (changes.coverImageHash !== undefined)
    await images.get().coverChanged(id, row.coverImageHash, changes.coverImageHash);
  return updated;
}

/** Writes a visible memo's changed columns; answers the row itself when nothing changes. */
async function writeRow(row: NodeRecord, changes: NodeChanges, handle: Db): Promise<NodeRecord> {
  const merged = timeIssues({
    date: changes.date !== undefined ? changes.date : row.date,
    dateEnd: changes.dateEnd !== undefined ? changes.dateEnd : row.dateEnd,
    recurrenceRule: changes.recurrenceRule !== undefined ? changes.recurrenceRule : row.recurrenceRule,
  });
  if (merged.length > 0) throw new ValidationException(NODE_MESSAGES.updateSummary, merged);

  const set: Partial<typeof node.$inferInsert> = {};
  if (changes.name !== undefined) set.name = changes.name;
  if (changes.note !== undefined) set.note = changes.note;
  if (changes.url !== undefined) set.url = changes.url;
  if (changes.date !== undefined) set.date = changes.date;
  if (changes.dateEnd !== undefined) set.dateEnd = changes.dateEnd;
  if (changes.recurrenceRule !== undefined) set.recurrenceRule = changes.recurrenceRule;
  if (changes.fileReference !== undefined) Object.assign(set, fileColumns(changes.fileReference));
  if (changes.location !== undefined) Object.assign(set, locationColumns(changes.location));
  if (changes.coverImageHash !== undefined) set.coverImageHash = changes.coverImageHash;
  if (changes.searchTerms !== undefined) set.searchTerms = changes.searchTerms;

  // `hidden: false` on a visible memo is the only input that leaves nothing to write.
  if (Object.keys(set).length === 0) return row;

  const [updated] = await handle.update(node).set(set).where(eq(node.id, row.id)).returning();
  if (!updated) throw new NotFoundException("node", row.id);
  return updated;
}

/** Deletes a memo, then the vault's clean-up of its hidden payload. */
export async function deleteNode(id: string): Promise<string> {
  await deleteNodeRow(id, db());
  await vault.get().store.afterNodeDeleted(id);
  return id;
}

/** Deletes a memo's row inside the caller's transaction; the vault's clean-up of hidden
 *  payloads (`vault.get().store.afterNodeDeleted`) is left to the caller after the commit. */
export async function deleteNodeRow(id: string, tx: Db): Promise<string> {
  const rows = await tx.delete(node).where(eq(node.id, id)).returning({ id: node.id });
  if (rows.length === 0) throw new NotFoundException("node", id);
  noteNodeWrite();
  return rows[0].id;
}

export async function deleteNodeEmbeddings(nodeId: string): Promise<void> {
  await db().delete(nodeEmbedding).where(eq(nodeEmbedding.nodeId, nodeId));
}
