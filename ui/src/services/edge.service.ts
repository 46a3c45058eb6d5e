// Links (table edge): directed, typed, never from a memo to itself, one per type and ordered pair.

import { eq } from "drizzle-orm";
import { z } from "zod";
import { db } from "../db/database";
import { INVALID_INPUT, NotFoundException, ValidationException } from "../db/errors";
import { edge, type EdgeRecord } from "../db/schema";
import { issuesOf } from "./validation";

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

const createSchema = z.object({
  fromNodeId: z.string().min(1),
  toNodeId: z.string().min(1),
  edgeTypeId: z.string().min(1),
});

/** Creates a link; a second link of the same type between the same ordered pair fails with the database's unique-constraint error. */
export async function createEdge(input: CreateEdgeInput): Promise<EdgeRecord> {
  const result = createSchema.safeParse(input, { error: () => INVALID_INPUT });
  const issues = result.success ? [] : issuesOf(result.error);
  if (result.success && result.data.fromNodeId === result.data.toNodeId)
    issues.push({ path: "toNodeId", message: EDGE_MESSAGES.selfLink });
  if (!result.success || issues.length > 0) throw new ValidationException(EDGE_MESSAGES.createSummary, issues);
  const [row] = await db().insert(edge).values(result.data).returning();
  return row;
}

export async function deleteEdge(id: string): Promise<string> {
  const rows = await db().delete(edge).where(eq(edge.id, id)).returning({ id: edge.id });
  if (rows.length === 0) throw new NotFoundException("edge", id);
  return rows[0].id;
}
