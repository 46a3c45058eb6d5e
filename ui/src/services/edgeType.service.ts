// Link types (table edge_type): the kinds of directed links between memos.

import { asc, count, eq } from "drizzle-orm";
import { db, handleOf, type Db } from "../db/database";
import { NotFoundException } from "../db/errors";
import { edge, edgeType, type EdgeTypeRecord } from "../db/schema";
import {
  validateVocabularyInput,
  validateVocabularyUpdate,
  vocabularyChanges,
  type VocabularyInput,
  type VocabularyUpdate,
} from "./vocabulary.validation";

export type { EdgeTypeRecord } from "../db/schema";
export type CreateEdgeTypeInput = VocabularyInput;
export type UpdateEdgeTypeInput = VocabularyUpdate;

export const EDGE_TYPE_MESSAGES = {
  createSummary: "Invalid edge type input",
  updateSummary: "Invalid edge type update",
} as const;

export async function listEdgeTypes(tx?: Db): Promise<EdgeTypeRecord[]> {
  return handleOf(tx).select().from(edgeType).orderBy(asc(edgeType.name), asc(edgeType.id));
}

export async function getEdgeType(id: string): Promise<EdgeTypeRecord | null> {
  const rows = await db().select().from(edgeType).where(eq(edgeType.id, id)).limit(1);
  return rows[0] ?? null;
}

export async function createEdgeType(input: CreateEdgeTypeInput, tx?: Db): Promise<EdgeTypeRecord> {
  const valid = validateVocabularyInput(input, EDGE_TYPE_MESSAGES.createSummary);
  const [row] = await handleOf(tx)
    .insert(edgeType)
    .values({ name: valid.name, description: valid.description ?? null, colorHex: valid.colorHex })
    .returning();
  return row;
}

export async function updateEdgeType(input: UpdateEdgeTypeInput): Promise<EdgeTypeRecord> {
  const valid = validateVocabularyUpdate(input, EDGE_TYPE_MESSAGES.updateSummary);
  const [row] = await db().update(edgeType).set(vocabularyChanges(valid)).where(eq(edgeType.id, valid.id)).returning();
  if (!row) throw new NotFoundException("edgeType", valid.id);
  return row;
}

/** Deletes a link type; the database deletes every link of that type with it. */
export async function deleteEdgeType(id: string): Promise<string> {
  const rows = await db().delete(edgeType).where(eq(edgeType.id, id)).returning({ id: edgeType.id });
  if (rows.length === 0) throw new NotFoundException("edgeType", id);
  return rows[0].id;
}

/** Link-type id to its number of links; unused types are absent. */
export async function edgeTypeUsageCounts(): Promise<Map<string, number>> {
  const rows = await db().select({ edgeTypeId: edge.edgeTypeId, uses: count() }).from(edge).groupBy(edge.edgeTypeId);
  return new Map(rows.map((row) => [row.edgeTypeId, row.uses]));
}
