// The whole memo list in one read: every memo, link and tag assignment from one state of the
// database, in a compact form the page decodes into the records the plain reads answer.

import { asc, getTableColumns } from "drizzle-orm";
import { db, selectJson } from "../../db/database";
import { EarlyRead } from "../earlyRead";
import { edge, node, tag, type EdgeRecord, type NodeRecord, type TagRecord } from "../../db/schema";
import { listEdges, listNodes, listTagsOfAllNodes } from "./reads";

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

/** Both times integers: the second as seconds after the first (mostly 0, one character). */
const secondsAfter = (a: string, b: string) => `iif(typeof(${a}) = 'integer' AND typeof(${b}) = 'integer', ${b} - ${a}, NULL)`;

/** A column's values, one per row of the read, as one JSON array. */
const dense = (value: string) => [`json_group_array(${value})`];
/** A column that is mostly null: the keys (row ids) of the rows that have a value, then their values. */
const sparse = (value: string, key = "r") => [
  `json_group_array(${key}) FILTER (WHERE ${value} IS NOT NULL)`,
  `json_group_array(${value}) FILTER (WHERE ${value} IS NOT NULL)`,
];

/** A real as text with every digit (SQLite's JSON writer keeps 15, and the value read back must
 *  be the stored one); null for anything else. Most rows have no place: no call for them. */
const digits = (column: string) =>
  `CASE WHEN ${column} IS NULL THEN NULL WHEN typeof(${column}) = 'real' THEN printf('%!.17g', ${column}) END`;

/** Each memo's values that take a function call, computed once per row (each column below
 *  that uses one reads it here rather than calling again). A text that starts with "[" and is
 *  valid JSON is an array: only other valid texts need their type asked. The limit keeps this
 *  a pass of its own: folded into the columns, every use would compute its value again. */
const NODE_ROWS = `
  SELECT rowid AS r, id, created_at, updated_at, ${secondsAfter("created_at", "updated_at")} AS delta, name, note,
         nullif(hidden, 0) AS hidden, date, url, location_label,
         ${digits("location_lat")} AS lat_digits, location_lat,
         ${digits("location_lng")} AS lng_digits, location_lng,
         encrypted_payload, cover_image_hash, date_end, recurrence_rrule,
         CASE WHEN NOT json_valid(search_terms) THEN 0 WHEN search_terms >= '[' AND search_terms < '\\' THEN 1
              ELSE json_type(search_terms) = 'array' END AS terms_array, search_terms,
         file_bookmark, file_path,
         (SELECT group_concat(t.rowid) FROM node_tag nt JOIN tag t ON t.id = nt.tag_id WHERE nt.node_id = n.id) AS tag_refs
  FROM node n LIMIT -1`;

/** The memo columns of the listing, in the order of their names (NODE_NAMES); all from one
 *  pass over the table, so that the dense ones list the rows in one and the same order. A
 *  place's real is sent as its digits, anything else there as it is. The search terms that
 *  are arrays are joined into one text read as JSON once, rather than each read again on its
 *  own. */
const NODE_COLUMNS = [
  dense("r"),
  dense("id"),
  dense("created_at"),
  dense("delta"),
  sparse("iif(delta IS NULL, updated_at, NULL)"),
  dense("name"),
  dense("note"),
  sparse("hidden"),
  sparse("date"),
  sparse("url"),
  sparse("location_label"),
  sparse("lat_digits"),
  sparse("iif(lat_digits IS NULL, location_lat, NULL)"),
  sparse("lng_digits"),
  sparse("iif(lng_digits IS NULL, location_lng, NULL)"),
  sparse("encrypted_payload"),
  sparse("cover_image_hash"),
  sparse("date_end"),
  sparse("recurrence_rrule"),
  [`json('[' || coalesce(group_concat(iif(terms_array, search_terms, 'null')), '') || ']')`],
  sparse("iif(terms_array, NULL, search_terms)"),
  sparse("file_bookmark"),
  sparse("file_path"),
  dense("tag_refs"),
].flat();
/** The answer's names of the memo columns, in their order. */
const NODE_NAMES = NODE_COLUMNS.map((_, index) => `n${index}`);

const EDGE_COLUMNS = [
  dense("id"),
  dense("created_at"),
  dense("delta"),
  sparse("iif(delta IS NULL, updated_at, NULL)", "id"),
  dense("f"),
  dense("t"),
  dense("y"),
]
  .flat()
  .join(",\n     ");

/**
 * One statement, so that it reads one state of the database. SQLite writes its answer as
 * compact JSON texts, a table's columns as arrays rather than a record per row: a column that
 * is mostly null names only the rows that have a value, a link's ends and type and a memo's
 * tags are row ids of the same read instead of their ids, a last change is seconds after the
 * creation. The answer's bytes are what the page waits for most, and far fewer values are made
 * of it. The memos are read in the table's order (sorting every column costs more than the
 * rest) and put in the list's order by the row ids of `node_order`. Every column is a JSON
 * text the bridge hands over as the value it holds (LISTING_COLUMNS). The memo columns are
 * columns of the answer each, from the one pass in FROM: put together in one JSON array,
 * SQLite copies every text once more, a sixth of the statement's time (the links' columns,
 * fewer bytes, stay in one array: a second pass in FROM would be copied as a whole).
 */
export const LISTING_SQL = `
SELECT
  (SELECT json_group_array(rowid) FROM (SELECT rowid FROM node ORDER BY name ASC, id ASC)) AS node_order,
  (SELECT json_array(
     ${EDGE_COLUMNS})
   FROM (SELECT e.id, e.created_at, e.updated_at, ${secondsAfter("e.created_at", "e.updated_at")} AS delta,
                coalesce(f.rowid, e.from_node_id) AS f, coalesce(t.rowid, e.to_node_id) AS t, coalesce(y.rowid, e.edge_type_id) AS y
         FROM edge e LEFT JOIN node f ON f.id = e.from_node_id LEFT JOIN node t ON t.id = e.to_node_id
           LEFT JOIN edge_type y ON y.id = e.edge_type_id
         ORDER BY e.created_at ASC, e.id ASC)) AS edges,
  (SELECT json_group_array(json_array(rowid, id)) FROM tag) AS tags,
  (SELECT json_group_array(json_array(rowid, id)) FROM edge_type) AS types,
  nodes.*
FROM (SELECT
     ${NODE_COLUMNS.map((column, index) => `${column} AS ${NODE_NAMES[index]}`).join(",\n     ")}
   FROM (${NODE_ROWS})) nodes`;
const LISTING_COLUMNS = ["node_order", "edges", "tags", "types", ...NODE_NAMES];

/** A column's value as the query builder reads it (null is never given to its decoder). */
const decode = (column: { mapFromDriverValue(value: unknown): unknown }, value: unknown) =>
  value === null ? null : column.mapFromDriverValue(value);

const N = getTableColumns(node);

/** The listing's columns of one table, as arrays (see LISTING_SQL). */
type Columns = unknown[][];

/** Calls `set` with each key and value of the sparse column at `at` (its two arrays). */
function eachSparse<K>(columns: Columns, at: number, set: (key: K, value: unknown) => void): void {
  const keys = columns[at] as K[];
  const values = columns[at + 1];
  for (let k = 0; k < keys.length; k++) set(keys[k], values[k]);
}

type TimeColumn = { mapFromDriverValue(value: unknown): unknown };

/** A row's last change from its seconds after the creation: the creation's own Date when they
 *  are equal (no reader changes a record's Date in place); null when the change came as its
 *  own value (a sparse column then fills it in). */
function changedAt(createdAt: Date, created: unknown, delta: unknown, column: TimeColumn): Date | null {
  if (delta === 0) return createdAt;
  if (typeof delta === "number") return decode(column, (created as number) + delta) as Date;
  return null;
}

/** A list of texts as the query builder reads it, from its JSON array already parsed. */
function textsOf(list: unknown[]): string[] {
  for (const term of list) if (typeof term !== "string") return list.filter((t): t is string => typeof t === "string");
  return list as string[];
}

/**
 * A row id's place in the memo columns. Row ids are small integers, mostly dense, and the
 * table is read in their order: an array indexed by them from the first one is far cheaper
 * than a map (any other integer still works as a key, as an object property).
 */
interface Places {
  base: number;
  at: number[];
}

function placesOf(rowids: number[]): Places {
  const base = rowids.length > 0 ? rowids[0] : 0;
  const at: number[] = [];
  for (let i = 0; i < rowids.length; i++) at[rowids[i] - base] = i;
  return { base, at };
}

/** The memos of the listing's node columns, in the list's order (`order`, their row ids), their
 *  values decoded as the query builder decodes them; each one's tag row ids (a comma-separated
 *  text, or null); and where each row id's memo is among the columns. */
function nodesOfColumns(
  c: Columns,
  order: number[],
): { nodes: NodeRecord[]; tagRefs: (string | null)[]; ids: string[]; places: Places } {
  const [rowids, ids, created, updatedDelta] = c as [number[], string[], unknown[], unknown[]];
  const places = placesOf(rowids);
  const { base, at } = places;
  const scanned: NodeRecord[] = new Array(ids.length);
  const names = c[6] as string[];
  const notes = c[7] as (string | null)[];
  const termLists = c[32];
  for (let i = 0; i < ids.length; i++) {
    const createdAt = decode(N.createdAt, created[i]) as Date;
    const terms = termLists[i];
    scanned[i] = {
      id: ids[i],
      createdAt,
      updatedAt: changedAt(createdAt, created[i], updatedDelta[i], N.updatedAt)!,
      name: names[i],
      note: notes[i],
      hidden: false,
      date: null,
      url: null,
      locationLabel: null,
      locationLat: null,
      locationLng: null,
      encryptedPayload: null,
      coverImageHash: null,
      dateEnd: null,
      recurrenceRule: null,
      searchTerms: Array.isArray(terms) ? textsOf(terms) : [],
      fileBookmark: null,
      filePath: null,
    };
  }
  const fill = (column: number, set: (record: NodeRecord, value: unknown) => void) =>
    eachSparse<number>(c, column, (row, value) => set(scanned[at[row - base]], value));
  fill(4, (n, v) => (n.updatedAt = decode(N.updatedAt, v) as Date));
  fill(8, (n, v) => (n.hidden = decode(N.hidden, v) as boolean));
  fill(10, (n, v) => (n.date = decode(N.date, v) as Date));
  fill(12, (n, v) => (n.url = v as string));
  fill(14, (n, v) => (n.locationLabel = v as string));
  fill(16, (n, v) => (n.locationLat = Number(v)));
  fill(18, (n, v) => (n.locationLat = v as number));
  fill(20, (n, v) => (n.locationLng = Number(v)));
  fill(22, (n, v) => (n.locationLng = v as number));
  fill(24, (n, v) => (n.encryptedPayload = v as string));
  fill(26, (n, v) => (n.coverImageHash = v as string));
  fill(28, (n, v) => (n.dateEnd = decode(N.dateEnd, v) as Date));
  fill(30, (n, v) => (n.recurrenceRule = v as string));
  fill(33, (n, v) => (n.searchTerms = decode(N.searchTerms, v) as string[]));
  fill(35, (n, v) => (n.fileBookmark = v as string));
  fill(37, (n, v) => (n.filePath = v as string));
  const refs = c[39] as (string | null)[];
  const nodes: NodeRecord[] = new Array(order.length);
  const tagRefs: (string | null)[] = new Array(order.length);
  for (let k = 0; k < order.length; k++) {
    const i = at[order[k] - base];
    nodes[k] = scanned[i];
    tagRefs[k] = refs[i];
  }
  return { nodes, tagRefs, ids, places };
}

/** The listing's answers as they came, not decoded yet (see readMemoListing). */
export interface MemoListingAnswer {
  /** The statement's columns (LISTING_COLUMNS); null when it failed (the plain reads answer then). */
  columns: Promise<unknown[] | null>;
  tags: Promise<TagRecord[]>;
}

/** Sends the listing's reads now; `decodeMemoListing` makes the records of their answers. A
 *  caller can so have the host read while this thread does other work. */
export function readMemoListing(): MemoListingAnswer {
  // The tag rows are read beside the statement: its tag references are ordered by them.
  const tags = Promise.resolve(db().select().from(tag).orderBy(asc(tag.name), asc(tag.id)));
  const columns = selectJson(LISTING_SQL, LISTING_COLUMNS).then(
    ([row]) => LISTING_COLUMNS.map((name) => row[name]),
    () => null,
  );
  // Failures surface in decodeMemoListing, however long the caller waits to call it.
  tags.catch(() => undefined);
  return { columns, tags };
}

/** The listing's reads sent at start-up. */
const early = new EarlyRead(readMemoListing);

/**
 * Sends the listing's reads once the workspace database is open, ahead of the list's first
 * load, so the host reads while the page is still starting; `takeMemoListing` hands them out
 * once. Without a workspace nothing is read.
 */
export function readMemoListingEarly(): void {
  early.start();
}

/**
 * The listing's reads for the list's first load: those sent at start-up while no write has
 * been issued since (they then answer what a read sent now would), else sent now. When part of
 * the early reads fails, the listing is read again.
 */
export function takeMemoListing(): MemoListingAnswer {
  const sent = early.take();
  if (!sent) return readMemoListing();
  let again: MemoListingAnswer | null = null;
  const anew = () => (again ??= readMemoListing());
  const tags = sent.tags.catch(() => anew().tags);
  tags.catch(() => undefined);
  return { columns: sent.tags.then(() => sent.columns, () => anew().columns), tags };
}

/** Forgets the reads sent at start-up (a list first shown later reads afresh). */
export function dropEarlyMemoListing(): void {
  early.drop();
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
  const columns = await answer.columns;
  if (columns === null) {
    const [nodes, edges, tagsByNode, tags] = await Promise.all([listNodes({ includeHidden: true }), listEdges(), listTagsOfAllNodes(), answer.tags]);
    return { nodes, edges, tagsByNode, tags };
  }
  const [order, edgeColumns, tagPairs, typePairs, ...nodeColumns] = columns as [number[], Columns, unknown[][], unknown[][], ...Columns];
  const tags = await answer.tags;

  const { nodes, tagRefs, ids: nodeIds, places } = nodesOfColumns(nodeColumns, order);
  // A tag's row number to its place among the tag records (by name).
  const rank = new Map(tags.map((record, index) => [record.id, index]));
  const rankOfRow: number[] = [];
  for (const [rowid, id] of tagPairs) {
    const index = rank.get(id as string);
    if (index !== undefined) rankOfRow[rowid as number] = index;
  }
  const tagsByNode = new Map<string, TagRecord[]>();
  const indexes: number[] = [];
  for (let i = 0; i < nodes.length; i++) {
    const refs = tagRefs[i];
    if (refs === null) continue;
    indexes.length = 0;
    // Row numbers are digits between commas: read in place, no list of texts made.
    let ref = 0;
    for (let k = 0; k <= refs.length; k++) {
      const code = k < refs.length ? refs.charCodeAt(k) : 44;
      if (code !== 44) {
        ref = ref * 10 + code - 48;
        continue;
      }
      const index = rankOfRow[ref];
      ref = 0;
      if (index === undefined) continue;
      // A memo has a few tags: put in place as they come, by name.
      let slot = indexes.length;
      indexes.push(index);
      while (slot > 0 && indexes[slot - 1] > index) indexes[slot] = indexes[--slot];
      indexes[slot] = index;
    }
    if (indexes.length === 0) continue;
    const records: TagRecord[] = new Array(indexes.length);
    for (let k = 0; k < indexes.length; k++) records[k] = tags[indexes[k]];
    tagsByNode.set(nodes[i].id, records);
  }

  const { base, at } = places;
  const nodeOf = (ref: unknown) => (typeof ref === "number" ? nodeIds[at[ref - base]] : (ref as string));
  const typeOf = resolver(typePairs);
  const [ids, created, updatedDelta, , , from, to, type] = edgeColumns as [string[], unknown[], unknown[], unknown, unknown, unknown[], unknown[], unknown[]];
  const edges: EdgeRecord[] = new Array(ids.length);
  // Links come oldest first: one made in the same second as the one before shares its Date.
  let createdAt: Date | null = null;
  let updatedRaw: Map<string, unknown> | null = null;
  for (let i = 0; i < ids.length; i++) {
    if (createdAt === null || created[i] !== created[i - 1]) createdAt = decode(edge.createdAt, created[i]) as Date;
    let updatedAt = changedAt(createdAt, created[i], updatedDelta[i], edge.updatedAt);
    if (updatedAt === null) {
      if (updatedRaw === null) {
        const raw = new Map<string, unknown>();
        eachSparse<string>(edgeColumns, 3, (id, value) => raw.set(id, value));
        updatedRaw = raw;
      }
      updatedAt = decode(edge.updatedAt, updatedRaw.get(ids[i]) ?? null) as Date;
    }
    edges[i] = {
      id: ids[i],
      createdAt,
      updatedAt,
      fromNodeId: nodeOf(from[i]),
      toNodeId: nodeOf(to[i]),
      edgeTypeId: typeOf(type[i]),
    };
  }
  return { nodes, edges, tagsByNode, tags };
}

/** A row number of the same read, or the id itself where the row it names is missing. */
function resolver(pairs: unknown[][]): (ref: unknown) => string {
  const ids = new Map(pairs.map(([rowid, id]) => [rowid as number, id as string]));
  return (ref) => (typeof ref === "number" ? ids.get(ref)! : (ref as string));
}
