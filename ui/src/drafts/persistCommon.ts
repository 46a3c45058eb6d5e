// What the writers of approved drafts share: how their transaction is run, the new vocabulary a
// draft proposes, which memos still exist, and the bookkeeping after the commit (note images,
// hidden-payload clean-up, re-embedding), which never fails the write.

import { inArray } from "drizzle-orm";
import { embeddings, images, vault } from "../app/ports";
import { withTransaction, type Db } from "../db/database";
import { node } from "../db/schema";
import { createEdgeType } from "../services/edgeType.service";
import { addImpliedTag } from "../services/impliedTag.service";
import { randomPaletteColor } from "../services/palette";
import { createTag } from "../services/tag.service";
import type { ProposedEdgeType, ProposedTag } from "./types";

/**
 * How the write's transaction is run: by default a transaction of its own; the Drafts page
 * passes the queue's, which removes the approved item's row in the same transaction.
 */
export type RunTransaction = <T>(write: (tx: Db) => Promise<T>) => Promise<T>;

export const ownTransaction: RunTransaction = (write) => withTransaction(write);

export function parseDate(text: string | null | undefined): Date | null {
  if (typeof text !== "string" || !text.trim()) return null;
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? null : date;
}

export const lowerTrim = (text: string) => text.trim().toLowerCase();
export const blank = (text: string | null | undefined) => !text || !text.trim();

/** What the vocabulary step made: temp ids of proposed tags and link types to their new ids. */
export interface Vocabulary {
  tagIds: Map<string, string>;
  edgeTypeIds: Map<string, string>;
  createdTagIds: string[];
  createdEdgeTypeIds: string[];
}

export async function createVocabulary(
  tx: Db,
  tags: readonly ProposedTag[] = [],
  edgeTypes: readonly ProposedEdgeType[] = [],
  logPrefix: string,
): Promise<Vocabulary> {
  const vocabulary: Vocabulary = { tagIds: new Map(), edgeTypeIds: new Map(), createdTagIds: [], createdEdgeTypeIds: [] };
  for (const proposed of tags) {
    const row = await createTag({ name: proposed.name, description: proposed.description, colorHex: randomPaletteColor() }, tx);
    vocabulary.tagIds.set(proposed.tempId, row.id);
    vocabulary.createdTagIds.push(row.id);
  }
  for (const proposed of edgeTypes) {
    const row = await createEdgeType(
      { name: proposed.name, description: proposed.description, colorHex: randomPaletteColor() },
      tx,
    );
    vocabulary.edgeTypeIds.set(proposed.tempId, row.id);
    vocabulary.createdEdgeTypeIds.push(row.id);
  }
  for (const proposed of tags) {
    const tagId = vocabulary.tagIds.get(proposed.tempId)!;
    for (const implied of new Set(proposed.impliesTagIds)) {
      const impliedId = vocabulary.tagIds.get(implied) ?? implied;
      try {
        // A savepoint of its own: a refused implication undoes only itself.
        await addImpliedTag({ tagId, impliedId }, tx);
      } catch (error) {
        console.warn(`${logPrefix} dropping implication "${proposed.name}" implies "${implied}":`, error);
      }
    }
  }
  return vocabulary;
}

/** Ids per statement, well inside SQLite's bound-parameter budget. */
export const IDS_PER_STATEMENT = 500;

/**
 * Which of `ids` are memos of the workspace now. A memo deleted while its draft waited is
 * skipped with what names it, rather than failing the whole approval on a foreign key.
 */
export async function existingMemoIds(tx: Db, ids: Iterable<string>): Promise<Set<string>> {
  const wanted = [...new Set(ids)];
  const found = new Set<string>();
  for (let i = 0; i < wanted.length; i += IDS_PER_STATEMENT)
    for (const row of await tx.select({ id: node.id }).from(node).where(inArray(node.id, wanted.slice(i, i + IDS_PER_STATEMENT))))
      found.add(row.id);
  return found;
}

export async function afterCommit(notesSet: Map<string, string | null>, deleted: readonly string[], reembed: readonly string[], prefix: string) {
  for (const [id, note] of notesSet) {
    try {
      await images.get().noteChanged(id, note);
    } catch (error) {
      console.warn(`${prefix} could not update the note images of "${id}":`, error);
    }
  }
  for (const id of deleted) {
    try {
      await vault.get().store.afterNodeDeleted(id);
    } catch (error) {
      console.warn(`${prefix} could not clean hidden links to "${id}":`, error);
    }
  }
  if (reembed.length > 0) embeddings.get().queueForReembedding(reembed);
}
