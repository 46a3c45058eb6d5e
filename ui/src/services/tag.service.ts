// Tags: the records memos are filed under.

import { insertRows } from "../db/bulkInsert";
import type { Db } from "../db/database";
import { newId, nodeTag, tag, type TagRecord } from "../db/schema";
import { vocabularyService } from "./vocabulary.service";
import { validateVocabularyInput, type VocabularyInput, type VocabularyUpdate } from "./vocabulary.validation";

export type { TagRecord } from "../db/schema";
export type CreateTagInput = VocabularyInput;
export type UpdateTagInput = VocabularyUpdate;

export const TAG_MESSAGES = {
  createSummary: "Invalid tag input",
  updateSummary: "Invalid tag update",
} as const;

/** The tag service in the shape every vocabulary kind shares. Uses are tag assignments. */
export const tagVocabulary = vocabularyService<TagRecord>({
  table: tag,
  resource: "tag",
  messages: TAG_MESSAGES,
  usedBy: nodeTag.tagId,
});

export const listTags = tagVocabulary.list;
export const getTag = tagVocabulary.get;
export const createTag = tagVocabulary.create;
export const updateTag = tagVocabulary.update;
/** Deletes a tag; the database drops its assignments and every implication from or to it. */
export const deleteTag = tagVocabulary.remove;
/** Tag id to the number of memos carrying it; unused tags are absent. */
export const tagUsageCounts = tagVocabulary.usageCounts;

/** Creates many tags in a few statements; answers their ids in the order of the inputs. */
export async function createTags(inputs: readonly CreateTagInput[], tx: Db): Promise<string[]> {
  // Every input is checked before any is written.
  const rows = [];
  for (const input of inputs) {
    const valid = await validateVocabularyInput(input, TAG_MESSAGES.createSummary);
    rows.push({ id: newId(), name: valid.name, colorHex: valid.colorHex, description: valid.description ?? null });
  }
  await insertRows(tx, tag, rows);
  return rows.map((row) => row.id);
}
