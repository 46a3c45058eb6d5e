// The head of the memo list: its newest memos with their tags and covers, and the figures of
// the whole list counted in SQLite, so the first screen is drawn before the whole list is read.

import { and, asc, count, desc, eq, getTableColumns, gte, inArray, ne, sql } from "drizzle-orm";
import { db } from "../../db/database";
import { edge, image, node, nodeTag, tag, type ImageRecord, type NodeRecord, type TagRecord } from "../../db/schema";

const visible = (includeHidden: boolean) => (includeHidden ? undefined : ne(node.hidden, true));

/**
 * The newest memos, at most `limit`: the head of the memo list, in its order (creation time
 * newest first; memos of the same second by name, then id, as `listNodes` reads them).
 */
export async function listNewestNodes(options: { includeHidden?: boolean; limit: number }): Promise<NodeRecord[]> {
  return db()
    .select()
    .from(node)
    .where(visible(options.includeHidden ?? true))
    .orderBy(desc(node.createdAt), asc(node.name), asc(node.id))
    .limit(options.limit);
}

/** The ids of the newest memos, as `listNewestNodes` orders them: a subquery for the reads
 *  that go with them, so that all of them are sent at once. */
function newestIds(options: { includeHidden?: boolean; limit: number }) {
  return db()
    .select({ id: node.id })
    .from(node)
    .where(visible(options.includeHidden ?? true))
    .orderBy(desc(node.createdAt), asc(node.name), asc(node.id))
    .limit(options.limit);
}

/** The tags of the memos `listNewestNodes` answers for the same options, by memo id. */
export async function listTagsOfNewestNodes(options: { includeHidden?: boolean; limit: number }): Promise<Map<string, TagRecord[]>> {
  const rows = await db()
    .select({ nodeId: nodeTag.nodeId, tag: getTableColumns(tag) })
    .from(nodeTag)
    .innerJoin(tag, eq(tag.id, nodeTag.tagId))
    .where(inArray(nodeTag.nodeId, newestIds(options)))
    .orderBy(asc(tag.name), asc(tag.id));
  return tagsByNode(rows);
}

/** The image rows of the covers of the memos `listNewestNodes` answers (their row's cover). */
export async function listCoversOfNewestNodes(options: { includeHidden?: boolean; limit: number }): Promise<Map<string, ImageRecord>> {
  const rows = await db()
    .select()
    .from(image)
    .where(inArray(image.hash, db().select({ hash: node.coverImageHash }).from(node).where(inArray(node.id, newestIds(options)))));
  return new Map(rows.map((r) => [r.hash, r]));
}

function tagsByNode(rows: readonly { nodeId: string; tag: TagRecord }[]): Map<string, TagRecord[]> {
  const byNode = new Map<string, TagRecord[]>();
  const shared = new Map<string, TagRecord>();
  for (const { nodeId, tag: record } of rows) {
    const one = shared.get(record.id) ?? record;
    shared.set(record.id, one);
    const list = byNode.get(nodeId);
    if (list) list.push(one);
    else byNode.set(nodeId, [one]);
  }
  return byNode;
}

/** What the memo list shows about all memos, counted in SQLite rather than read. */
export interface MemoListFigures {
  memos: number;
  /** Memos with a latitude in their row (a hidden memo's place is sealed in its payload). */
  places: number;
  links: number;
  /** Capture sessions: runs of memos, newest first, whose neighbours are less than `gapSeconds` apart. */
  sessions: number;
  /** Creation time of the oldest memo of the latest session, or null without memos. */
  latestSessionFrom: Date | null;
  /** Tag id to its number of memos; link type id to its number of links. */
  tagUses: Map<string, number>;
  edgeTypeUses: Map<string, number>;
}

export async function memoListFigures(options: { includeHidden?: boolean; gapSeconds: number }): Promise<MemoListFigures> {
  const hiddenToo = options.includeHidden ?? true;
  const where = hiddenToo ? sql`` : sql`WHERE hidden <> 1`;
  // The session cuts follow the list's own order, so equal seconds never split a session.
  // Every statement is sent at once: none waits for another's answer (nor behind the page's
  // other statements issued meanwhile). A plain statement answers each row as its values.
  const [[head], [links], tagRows, hiddenRows, typeRows] = await Promise.all([
    db().values<[number, number | null, number | null, number | null, number | null]>(sql`
    WITH ordered AS (
      SELECT created_at AS at, location_lat AS lat,
             LAG(created_at) OVER (ORDER BY created_at DESC, name ASC, id ASC) AS previous
      FROM node ${where}
    )
    SELECT count(*) AS memos,
           sum(lat IS NOT NULL) AS places,
           sum(previous - at >= ${options.gapSeconds}) AS cuts,
           max(CASE WHEN previous - at >= ${options.gapSeconds} THEN previous END) AS last_cut,
           min(at) AS oldest
    FROM ordered`),
    db().select({ n: count() }).from(edge),
    db().select({ id: nodeTag.tagId, n: count() }).from(nodeTag).groupBy(nodeTag.tagId),
    // Every assignment, less those of hidden memos when they are left out: the few hidden
    // memos are found by their rows, rather than every assignment joined with its memo.
    hiddenToo
      ? Promise.resolve([])
      : db()
          .select({ id: nodeTag.tagId, n: count() })
          .from(node)
          .innerJoin(nodeTag, eq(nodeTag.nodeId, node.id))
          .where(eq(node.hidden, true))
          .groupBy(nodeTag.tagId),
    db().select({ id: edge.edgeTypeId, n: count() }).from(edge).groupBy(edge.edgeTypeId),
  ]);
  const [memoCount, placeCount, cuts, lastCut, oldest] = head ?? [0, 0, 0, null, null];
  const memos = Number(memoCount);
  const tagUses = new Map(tagRows.map((r) => [r.id, r.n]));
  for (const { id, n } of hiddenRows) {
    const left = (tagUses.get(id) ?? 0) - n;
    if (left > 0) tagUses.set(id, left);
    else tagUses.delete(id);
  }
  // Before the first cut (the largest `previous` of a cut) lies the latest session's oldest memo.
  const from = lastCut ?? oldest;
  return {
    memos,
    places: Number(placeCount ?? 0),
    links: links?.n ?? 0,
    sessions: memos === 0 ? 0 : 1 + Number(cuts ?? 0),
    latestSessionFrom: from === null ? null : new Date(Number(from) * 1000),
    tagUses,
    edgeTypeUses: new Map(typeRows.map((r) => [r.id, r.n])),
  };
}

/** The number of memos created in each span [from, to), newest-session memos only when `since` is given. */
export async function countNodesCreatedIn(
  spans: readonly { from: Date; to: Date }[],
  options: { includeHidden?: boolean; since?: Date | null } = {},
): Promise<number[]> {
  if (spans.length === 0) return [];
  const seconds = (d: Date) => Math.floor(d.getTime() / 1000);
  const conditions = [visible(options.includeHidden ?? true)];
  if (options.since) conditions.push(gte(node.createdAt, options.since));
  const columns = Object.fromEntries(
    spans.map((s, i) => [
      `n${i}`,
      sql<number>`sum(${node.createdAt} >= ${seconds(s.from)} AND ${node.createdAt} < ${seconds(s.to)})`.as(`n${i}`),
    ]),
  );
  const [row] = await db().select(columns).from(node).where(and(...conditions));
  return spans.map((_, i) => Number((row as Record<string, unknown> | undefined)?.[`n${i}`] ?? 0));
}
