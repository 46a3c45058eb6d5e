// Tags: the records memos are filed under.

import { asc, count, eq } from "drizzle-orm";
import { db, handleOf } from "../db/database";
import type { Db } from "../db/driver";
import { NotFoundException } from "../db/errors";
import { nodeTag, tag, type TagRecord } from "../db/schema";
import {
  validateVocabularyInput,
  validateVocabularyUpdate,
  vocabularyChanges,
  type VocabularyInput,
  type VocabularyUpdate,
} from "./vocabulary.validation";

export type { TagRecord } from "../db/schema";
export type CreateTagInput = VocabularyInput;
export type UpdateTagInput = VocabularyUpdate;

export const TAG_MESSAGES = {
  createSummary: "Invalid tag input",
  updateSummary: "Invalid tag update",
} as const;

export async function listTags(): Promise<TagRecord[]> {
  return db().select().from(tag).orderBy(asc(tag.name), asc(tag.id));
}

export async function getTag(id: string): Promise<TagRecord | null> {
  const rows = await db().select().from(tag).where(eq(tag.id, id)).limit(1);
  return rows[0] ?? null;
}

/** Creates a tag; given a transaction handle, inside that transaction. */
export async function createTag(input: CreateTagInput, tx?: Db): Promise<TagRecord> {
  const valid = validateVocabularyInput(input, TAG_MESSAGES.createSummary);
  const [row] = await handleOf(tx)
    .insert(tag)
    .values({ name: valid.name, description: valid.description ?? null, colorHex: valid.colorHex })
    .returning();
  return row;
}

export async function updateTag(input: UpdateTagInput): Promise<TagRecord> {
  const valid = validateVocabularyUpdate(input, TAG_MESSAGES.updateSummary);
  const [row] = await db().update(tag).set(vocabularyChanges(valid)).where(eq(tag.id, valid.id)).returning();
  if (!row) throw new NotFoundException("tag", valid.id);
  return row;
}

/** Deletes a tag; the database drops its assignments and every implication from or to it. */
export async function deleteTag(id: string): Promise<string> {
  const rows = await db().delete(tag).where(eq(tag.id, id)).returning({ id: tag.id });
  if (rows.length === 0) throw new NotFoundException("tag", id);
  return rows[0].id;
}

/** Tag id to the number of memos carrying it; unused tags are absent. */
export async function tagUsageCounts(): Promise<Map<string, number>> {
  const rows = await db().select({ tagId: nodeTag.tagId, uses: count() }).from(nodeTag).groupBy(nodeTag.tagId);
  return new Map(rows.map((row) => [row.tagId, row.uses]));
}
