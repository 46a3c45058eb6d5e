// Links (table edge): directed, typed, never from a memo to itself, one per type and ordered pair.

import { and, eq } from "drizzle-orm";
import { insertRows } from "../db/bulkInsert";
import { db, handleOf, type Db } from "../db/database";
import { INVALID_INPUT, NotFoundException, ValidationException } from "../core/errors";
import { edge, edgeType, newId, type EdgeRecord } from "../db/schema";
import { issuesOf, schemaOnFirstUse } from "./validation";

export type { EdgeRecord } from "../db/schema";
export { listEdges, listEdgesOfNode } from "./node.service";

export interface CreateEdgeInput {
  fromNodeId: string;
  toNodeId: string;
  edgeTypeId: string;
}

export const EDGE_MESSAGES = {
  createSummary: "Invalid edge input",
  selfLink: "An edge cannot connect a node to itself",
} as const;

const createSchema = schemaOnFirstUse((z) =>
  z.object({
    fromNodeId: z.string().min(1),
    toNodeId: z.string().min(1),
    edgeTypeId: z.string().min(1),
  }),
);

type EdgeSchema = Awaited<ReturnType<typeof createSchema>>;

function validEdge(schema: EdgeSchema, input: CreateEdgeInput): CreateEdgeInput {
  const result = schema.safeParse(input, { error: () => INVALID_INPUT });
  const issues = result.success ? [] : issuesOf(result.error);
  if (result.success && result.data.fromNodeId === result.data.toNodeId)
    issues.push({ path: "toNodeId", message: EDGE_MESSAGES.selfLink });
  if (!result.success || issues.length > 0) throw new ValidationException(EDGE_MESSAGES.createSummary, issues);
  return result.data;
}

/** Creates a link (given a transaction handle, inside it); a second link of the same type between the same ordered pair fails with the database's unique-constraint error. */
export async function createEdge(input: CreateEdgeInput, tx?: Db): Promise<EdgeRecord> {
  const [row] = await handleOf(tx).insert(edge).values(validEdge(await createSchema(), input)).returning();
  return row;
}

/**
 * Creates many links with a few statements, each validated as `createEdge` does before any is
 * written; the same rules hold, so a repeated pair fails its statement with the database's error.
 */
export async function createEdges(inputs: readonly CreateEdgeInput[], tx?: Db): Promise<number> {
  const schema = await createSchema();
  const rows = inputs.map((input) => ({ ...validEdge(schema, input), id: newId() }));
  await insertRows(handleOf(tx), edge, rows);
  return rows.length;
}

export async function deleteEdge(id: string, tx?: Db): Promise<string> {
  const rows = await handleOf(tx).delete(edge).where(eq(edge.id, id)).returning({ id: edge.id });
  if (rows.length === 0) throw new NotFoundException("edge", id);
  return rows[0].id;
}

export const EDGE_EDIT_MESSAGES = {
  retypeSummary: "Cannot change this link’s type",
  retypeCollision: "A link of that type already runs between these memos",
  reverseSummary: "Cannot reverse this link",
  reverseCollision: "A link of this type already runs the other way between these memos",
} as const;

async function readEdge(id: string): Promise<EdgeRecord> {
  const rows = await db().select().from(edge).where(eq(edge.id, id)).limit(1);
  if (!rows[0]) throw new NotFoundException("edge", id);
  return rows[0];
}

/** Gives a link another type; the same type answers the link unchanged. */
export async function changeEdgeType(id: string, edgeTypeId: string): Promise<EdgeRecord> {
  const row = await readEdge(id);
  if (row.edgeTypeId === edgeTypeId) return row;
  const types = await db().select({ id: edgeType.id }).from(edgeType).where(eq(edgeType.id, edgeTypeId)).limit(1);
  if (!types[0]) throw new NotFoundException("edgeType", edgeTypeId);
  const twins = await db()
    .select({ id: edge.id })
    .from(edge)
    .where(and(eq(edge.fromNodeId, row.fromNodeId), eq(edge.toNodeId, row.toNodeId), eq(edge.edgeTypeId, edgeTypeId)))
    .limit(1);
  if (twins[0])
    throw new ValidationException(EDGE_EDIT_MESSAGES.retypeSummary, [
      { path: "edgeTypeId", message: EDGE_EDIT_MESSAGES.retypeCollision },
    ]);
  const [updated] = await db().update(edge).set({ edgeTypeId }).where(eq(edge.id, id)).returning();
  if (!updated) throw new NotFoundException("edge", id);
  return updated;
}

/** Turns a link around (source and target swapped). */
export async function reverseEdge(id: string): Promise<EdgeRecord> {
  const row = await readEdge(id);
  const twins = await db()
    .select({ id: edge.id })
    .from(edge)
    .where(and(eq(edge.fromNodeId, row.toNodeId), eq(edge.toNodeId, row.fromNodeId), eq(edge.edgeTypeId, row.edgeTypeId)))
    .limit(1);
  if (twins[0])
    throw new ValidationException(EDGE_EDIT_MESSAGES.reverseSummary, [
      { path: "id", message: EDGE_EDIT_MESSAGES.reverseCollision },
    ]);
  const [updated] = await db()
    .update(edge)
    .set({ fromNodeId: row.toNodeId, toNodeId: row.fromNodeId })
    .where(eq(edge.id, id))
    .returning();
  if (!updated) throw new NotFoundException("edge", id);
  return updated;
}
