// The one shape of the vocabulary services: tags and link types are both a named, coloured
// record with a description, listed by name, counted by their uses and validated alike. Each
// kind is this service over its own table, its own usage table and its own messages.

import { asc, count, eq } from "drizzle-orm";
import type { SQLiteColumn } from "drizzle-orm/sqlite-core";
import { handleOf, type Db } from "../db/database";
import { NotFoundException } from "../core/errors";
import { edgeType, tag, type TagRecord } from "../db/schema";
import {
  validateVocabularyInput,
  validateVocabularyUpdate,
  vocabularyChanges,
  type VocabularyInput,
  type VocabularyUpdate,
} from "./vocabulary.validation";

/** A tag or a link type: the two records share their columns. */
export type VocabularyRecord = TagRecord;

export interface VocabularyService<R extends VocabularyRecord> {
  /** Every record, by name. */
  list(tx?: Db): Promise<R[]>;
  get(id: string, tx?: Db): Promise<R | null>;
  create(input: VocabularyInput, tx?: Db): Promise<R>;
  /** Updates the given fields; an unknown id fails with the kind's not-found resource. */
  update(input: VocabularyUpdate, tx?: Db): Promise<R>;
  /** Deletes by id and answers the id; what the database cascades goes with it. */
  remove(id: string, tx?: Db): Promise<string>;
  /** Record id to its number of uses; unused records are absent. */
  usageCounts(tx?: Db): Promise<Map<string, number>>;
}

export interface VocabularyKind {
  table: typeof tag | typeof edgeType;
  /** The resource a not-found failure names ("tag", "edgeType"). */
  resource: string;
  messages: { createSummary: string; updateSummary: string };
  /** The column of the table whose rows are the uses, grouped to count them. */
  usedBy: SQLiteColumn;
}

export function vocabularyService<R extends VocabularyRecord>(kind: VocabularyKind): VocabularyService<R> {
  // Both tables have the same columns; one of them stands for the pair in the query builder.
  const table = kind.table as typeof tag;
  const usedBy = kind.usedBy;
  return {
    async list(tx) {
      return (await handleOf(tx).select().from(table).orderBy(asc(table.name), asc(table.id))) as R[];
    },
    async get(id, tx) {
      const rows = await handleOf(tx).select().from(table).where(eq(table.id, id)).limit(1);
      return (rows[0] as R | undefined) ?? null;
    },
    async create(input, tx) {
      const valid = await validateVocabularyInput(input, kind.messages.createSummary);
      const [row] = await handleOf(tx)
        .insert(table)
        .values({ name: valid.name, description: valid.description ?? null, colorHex: valid.colorHex })
        .returning();
      return row as R;
    },
    async update(input, tx) {
      const valid = await validateVocabularyUpdate(input, kind.messages.updateSummary);
      const [row] = await handleOf(tx).update(table).set(vocabularyChanges(valid)).where(eq(table.id, valid.id)).returning();
      if (!row) throw new NotFoundException(kind.resource, valid.id);
      return row as R;
    },
    async remove(id, tx) {
      const rows = await handleOf(tx).delete(table).where(eq(table.id, id)).returning({ id: table.id });
      if (rows.length === 0) throw new NotFoundException(kind.resource, id);
      return rows[0].id;
    },
    async usageCounts(tx) {
      const rows = await handleOf(tx)
        .select({ id: usedBy, uses: count() })
        .from(usedBy.table)
        .groupBy(usedBy);
      return new Map(rows.map((row) => [row.id as string, row.uses]));
    },
  };
}
