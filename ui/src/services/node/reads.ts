// Reads of memos, their links and their tags, one record at a time or all of a kind. The memo
// list's own reads are in listing.ts (the whole list) and listHead.ts (its first screen).

import { asc, count, desc, eq, getTableColumns, ne, or } from "drizzle-orm";
import { db, handleOf, type Db } from "../../db/database";
import { edge, node, nodeTag, tag, type EdgeRecord, type NodeRecord, type TagRecord } from "../../db/schema";

export async function getNode(id: string, tx?: Db): Promise<NodeRecord | null> {
  const rows = await handleOf(tx).select().from(node).where(eq(node.id, id)).limit(1);
  return rows[0] ?? null;
}

/** Every memo by name (binary order: upper case first); hidden ones only when asked. */
export async function listNodes(options: { includeHidden?: boolean } = {}): Promise<NodeRecord[]> {
  const includeHidden = options.includeHidden ?? true;
  const query = db().select().from(node);
  const filtered = includeHidden ? query : query.where(ne(node.hidden, true));
  return filtered.orderBy(asc(node.name), asc(node.id));
}

/** The number of memos (hidden ones only when asked), counted in SQLite. */
export async function countNodes(options: { includeHidden?: boolean } = {}): Promise<number> {
  const query = db().select({ n: count() }).from(node);
  const rows = await (options.includeHidden ?? true ? query : query.where(ne(node.hidden, true)));
  return rows[0]?.n ?? 0;
}

/** The memo created last (ties go to the first by name, as in `listNodes`); hidden ones only when asked. */
export async function newestNode(options: { includeHidden?: boolean } = {}): Promise<Pick<NodeRecord, "id" | "name" | "createdAt"> | null> {
  const query = db().select({ id: node.id, name: node.name, createdAt: node.createdAt }).from(node);
  const filtered = options.includeHidden ?? true ? query : query.where(ne(node.hidden, true));
  const rows = await filtered.orderBy(desc(node.createdAt), asc(node.name), asc(node.id)).limit(1);
  return rows[0] ?? null;
}

/** Every link, oldest first (ties in the same second kept in a stable order by id). */
export async function listEdges(tx?: Db): Promise<EdgeRecord[]> {
  return handleOf(tx).select().from(edge).orderBy(asc(edge.createdAt), asc(edge.id));
}

export async function listEdgesOfNode(nodeId: string): Promise<EdgeRecord[]> {
  return db()
    .select()
    .from(edge)
    .where(or(eq(edge.fromNodeId, nodeId), eq(edge.toNodeId, nodeId)))
    .orderBy(asc(edge.createdAt), asc(edge.id));
}

export async function listTagsOfNode(nodeId: string, tx?: Db): Promise<TagRecord[]> {
  return handleOf(tx)
    .select(getTableColumns(tag))
    .from(nodeTag)
    .innerJoin(tag, eq(tag.id, nodeTag.tagId))
    .where(eq(nodeTag.nodeId, nodeId))
    .orderBy(asc(tag.name), asc(tag.id));
}

/**
 * The tags of every memo, for the memo list: memo id to its tags by name; memos without tags
 * are absent. Two statements whatever the number of memos (the assignments, then the tags),
 * rather than one join: the join would repeat every tag's columns once per assignment, and the
 * bridge's rows and their decoding grow with it. Each tag is one shared record.
 */
export async function listTagsOfAllNodes(): Promise<Map<string, TagRecord[]>> {
  const assignments = await db().select({ nodeId: nodeTag.nodeId, tagId: nodeTag.tagId }).from(nodeTag);
  const tags = await db().select().from(tag).orderBy(asc(tag.name), asc(tag.id));
  const rank = new Map<string, number>();
  tags.forEach((record, index) => rank.set(record.id, index));
  const byNode = new Map<string, TagRecord[]>();
  for (const { nodeId, tagId } of assignments) {
    const index = rank.get(tagId);
    if (index === undefined) continue;
    const list = byNode.get(nodeId);
    if (list) list.push(tags[index]);
    else byNode.set(nodeId, [tags[index]]);
  }
  for (const list of byNode.values()) if (list.length > 1) list.sort((a, b) => rank.get(a.id)! - rank.get(b.id)!);
  return byNode;
}

/** The hidden memos' rows (their fields are sealed in their payloads). */
export async function listHiddenNodes(): Promise<NodeRecord[]> {
  return db().select().from(node).where(eq(node.hidden, true)).orderBy(asc(node.id));
}
