// Reads of memos, their links and their tags.

import { and, asc, count, desc, eq, getTableColumns, gte, inArray, ne, or, sql } from "drizzle-orm";
import { db, handleOf, type Db } from "../../db/database";
import { edge, image, node, nodeTag, tag, type EdgeRecord, type ImageRecord, type NodeRecord, type TagRecord } from "../../db/schema";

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

/** Every memo (hidden ones too), every link and every memo's tags: what the memo list holds. */
export interface MemoListing {
  /** As `listNodes` answers them. */
  nodes: NodeRecord[];
  /** As `listEdges` answers them. */
  edges: EdgeRecord[];
  /** As `listTagsOfAllNodes` answers them for these memos. */
  tagsByNode: Map<string, TagRecord[]>;
  /** Every tag, by name (as the tag list answers them). */
  tags: TagRecord[];
}

/** A real's value as text with every digit (SQLite's JSON writer keeps 15, and the value read
 *  back must be the stored one), anything else in the next slot as it is. */
const exactReal = (column: string) =>
  `iif(typeof(${column}) = 'real', printf('%!.17g', ${column}), NULL), iif(typeof(${column}) = 'real', NULL, ${column})`;

/** A list kept as JSON text: a valid array as part of the answer's JSON (decoded with it, not
 *  once per row), anything else in the next slot as its text. */
const embeddedList = (column: string) => {
  const array = `json_valid(${column}) AND json_type(${column}) = 'array'`;
  return `iif(${array}, json(${column}), NULL), iif(${array}, NULL, ${column})`;
};

/**
 * One statement, so that it reads one state of the database. SQLite writes its answer as
 * compact JSON texts: rows as arrays of values, and a link's ends and type and a memo's tags
 * as row numbers of the same read instead of their ids: under half the bytes of the plain
 * reads, which spend most of theirs on column names and repeated ids.
 */
const LISTING_SQL = `
SELECT
  (SELECT json_group_array(json_array(rowid, id, created_at, updated_at, name, note, hidden, date, url, location_label,
     ${exactReal("location_lat")}, ${exactReal("location_lng")}, encrypted_payload, cover_image_hash, date_end,
     recurrence_rrule, ${embeddedList("search_terms")}, file_bookmark, file_path,
     (SELECT group_concat(t.rowid) FROM node_tag nt JOIN tag t ON t.id = nt.tag_id WHERE nt.node_id = n.id)))
   FROM (SELECT rowid, * FROM node ORDER BY name ASC, id ASC) n) AS nodes,
  (SELECT json_group_array(json_array(id, created_at, updated_at, f, t, y))
   FROM (SELECT e.id, e.created_at, e.updated_at, coalesce(f.rowid, e.from_node_id) AS f, coalesce(t.rowid, e.to_node_id) AS t,
                coalesce(y.rowid, e.edge_type_id) AS y
         FROM edge e LEFT JOIN node f ON f.id = e.from_node_id LEFT JOIN node t ON t.id = e.to_node_id
           LEFT JOIN edge_type y ON y.id = e.edge_type_id
         ORDER BY e.created_at ASC, e.id ASC)) AS edges,
  (SELECT json_group_array(json_array(rowid, id)) FROM tag) AS tags,
  (SELECT json_group_array(json_array(rowid, id)) FROM edge_type) AS types`;

/** A column's value as the query builder reads it (null is never given to its decoder). */
const decode = (column: { mapFromDriverValue(value: unknown): unknown }, value: unknown) =>
  value === null ? null : column.mapFromDriverValue(value);

const N = getTableColumns(node);

/** A memo of the listing's row, its values decoded as the query builder decodes them. */
function nodeOfRow(row: unknown[]): NodeRecord {
  return {
    id: row[1] as string,
    createdAt: decode(N.createdAt, row[2]) as Date,
    updatedAt: decode(N.updatedAt, row[3]) as Date,
    name: row[4] as string,
    note: row[5] as string | null,
    hidden: decode(N.hidden, row[6]) as boolean,
    date: decode(N.date, row[7]) as Date | null,
    url: row[8] as string | null,
    locationLabel: row[9] as string | null,
    locationLat: (row[10] !== null ? Number(row[10]) : row[11]) as number | null,
    locationLng: (row[12] !== null ? Number(row[12]) : row[13]) as number | null,
    encryptedPayload: row[14] as string | null,
    coverImageHash: row[15] as string | null,
    dateEnd: decode(N.dateEnd, row[16]) as Date | null,
    recurrenceRule: row[17] as string | null,
    searchTerms: (Array.isArray(row[18]) ? row[18].filter((term) => typeof term === "string") : decode(N.searchTerms, row[19])) as string[],
    fileBookmark: row[20] as string | null,
    filePath: row[21] as string | null,
  };
}

/** A row number of the same read, or the id itself where the row it names is missing. */
function resolver(pairs: unknown[][]): (ref: unknown) => string {
  const ids = new Map(pairs.map(([rowid, id]) => [rowid as number, id as string]));
  return (ref) => (typeof ref === "number" ? ids.get(ref)! : (ref as string));
}

/** The listing's answers as they came, not decoded yet (see readMemoListing). */
export interface MemoListingAnswer {
  /** The statement's texts; null when it failed (the plain reads answer then). */
  texts: Promise<string[] | null>;
  tags: Promise<TagRecord[]>;
}

/** Sends the listing's reads now; `decodeMemoListing` makes the records of their answers. A
 *  caller can so have the host read while this thread does other work. */
export function readMemoListing(): MemoListingAnswer {
  // The tag rows are read beside the statement: its tag references are ordered by them.
  const tags = Promise.resolve(db().select().from(tag).orderBy(asc(tag.name), asc(tag.id)));
  const texts = Promise.resolve(db().values<string[]>(sql.raw(LISTING_SQL))).then(
    ([row]) => row,
    () => null,
  );
  // Failures surface in decodeMemoListing, however long the caller waits to call it.
  tags.catch(() => undefined);
  return { texts, tags };
}

/**
 * The whole memo list in compact form (see LISTING_SQL): the same records the plain reads
 * answer. A value the compact form cannot carry (a blob where text belongs) fails the
 * statement; the plain reads answer then.
 */
export async function listMemoListing(): Promise<MemoListing> {
  return decodeMemoListing(readMemoListing());
}

export async function decodeMemoListing(answer: MemoListingAnswer): Promise<MemoListing> {
  const texts = await answer.texts;
  if (texts === null) {
    const [nodes, edges, tagsByNode, tags] = await Promise.all([listNodes({ includeHidden: true }), listEdges(), listTagsOfAllNodes(), answer.tags]);
    return { nodes, edges, tagsByNode, tags };
  }
  const [nodeRows, edgeRows, tagPairs, typePairs] = texts.map((t) => JSON.parse(t) as unknown[][]);
  const tags = await answer.tags;

  const nodes: NodeRecord[] = [];
  const nodePairs: unknown[][] = [];
  const tagsByNode = new Map<string, TagRecord[]>();
  const tagOf = resolver(tagPairs);
  const rank = new Map(tags.map((record, index) => [record.id, index]));
  for (const row of nodeRows) {
    const record = nodeOfRow(row);
    nodes.push(record);
    nodePairs.push([row[0], record.id]);
    const refs = row[22] as string | null;
    if (refs === null) continue;
    const indexes: number[] = [];
    for (const ref of refs.split(",")) {
      const index = rank.get(tagOf(Number(ref)));
      if (index !== undefined) indexes.push(index);
    }
    if (indexes.length === 0) continue;
    if (indexes.length > 1) indexes.sort((x, y) => x - y);
    tagsByNode.set(record.id, indexes.map((i) => tags[i]));
  }

  const nodeOf = resolver(nodePairs);
  const typeOf = resolver(typePairs);
  const edges = edgeRows.map(
    ([id, createdAt, updatedAt, from, to, type]): EdgeRecord => ({
      id: id as string,
      createdAt: decode(edge.createdAt, createdAt) as Date,
      updatedAt: decode(edge.updatedAt, updatedAt) as Date,
      fromNodeId: nodeOf(from),
      toNodeId: nodeOf(to),
      edgeTypeId: typeOf(type),
    }),
  );
  return { nodes, edges, tagsByNode, tags };
}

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

/** The hidden memos' rows (their fields are sealed in their payloads). */
export async function listHiddenNodes(): Promise<NodeRecord[]> {
  return db().select().from(node).where(eq(node.hidden, true)).orderBy(asc(node.id));
}
