// The seven tools that only read the memo graph. Every id from the agent goes into bound
// parameters; hidden memos never appear in an answer, not even as the far end of a link.

import { and, asc, count, eq, inArray, ne, not, sql, type SQL } from "drizzle-orm";
import { inspectNode, makeSearchGraph } from "../services/ai/graphTools";
import { db } from "../db/database";
import { alias } from "drizzle-orm/sqlite-core";
import { embeddings } from "../app/ports";
import { edge, edgeType, node, nodeTag, tag } from "../db/schema";
import { getDataSourceConfig } from "../host/workspace";
import { listEdgeTypes } from "../services/edgeType.service";
import { listImpliedTags } from "../services/impliedTag.service";
import { listTags } from "../services/tag.service";
import { ARG, TOOL_ERRORS } from "./texts";

export type ToolArgs = Record<string, unknown>;
export type ToolAnswer = Record<string, unknown>;

/** SQLite's bound-parameter budget is large but finite: long id lists go in slices. */
const IDS_PER_STATEMENT = 500;

function slices<T>(items: readonly T[]): T[][] {
  const out: T[][] = [];
  for (let i = 0; i < items.length; i += IDS_PER_STATEMENT) out.push(items.slice(i, i + IDS_PER_STATEMENT));
  return out;
}

/** A list of ids: absent or null is empty; elements are kept as given. */
function idList(args: ToolArgs, key: string, prefix: string): string[] {
  const value = args[key];
  if (value === undefined || value === null) return [];
  if (!Array.isArray(value)) throw new Error(prefix + ARG.notArray(key));
  for (const item of value)
    if (typeof item !== "string" || item.trim() === "") throw new Error(prefix + ARG.blankEntry(key));
  return value as string[];
}

const isBlank = (value: unknown): boolean => typeof value !== "string" || value.trim() === "";
const iso = (date: Date | null): string | null => (date ? date.toISOString() : null);
const byText = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

/** The tag ids of visible memos among `ids` (all visible memos when `ids` is null). */
async function tagsOfVisible(ids: readonly string[] | null): Promise<Map<string, string[]>> {
  const read = (where: SQL | undefined) =>
    db()
      .select({ nodeId: nodeTag.nodeId, tagId: nodeTag.tagId })
      .from(nodeTag)
      .innerJoin(node, eq(node.id, nodeTag.nodeId))
      .where(and(where, ne(node.hidden, true)));
  const rows = ids === null ? await read(undefined) : (await Promise.all(slices(ids).map((s) => read(inArray(nodeTag.nodeId, s))))).flat();
  const byNode = new Map<string, string[]>();
  for (const { nodeId, tagId } of rows) {
    const list = byNode.get(nodeId);
    if (list) list.push(tagId);
    else byNode.set(nodeId, [tagId]);
  }
  for (const list of byNode.values()) list.sort(byText);
  return byNode;
}

async function tagNamesById(): Promise<Map<string, string>> {
  return new Map((await listTags()).map((t) => [t.id, t.name]));
}

// ---------------------------------------------------------------------------------------------

async function getWorkspace(): Promise<ToolAnswer> {
  const path = (await getDataSourceConfig()).activePath ?? null;
  if (path === null) return { name: null, path: null };
  const segments = path.split("/").filter((s) => s.length > 0);
  return { name: segments.length ? segments[segments.length - 1] : path, path };
}

async function listTagsTool(): Promise<ToolAnswer> {
  const [tags, implications] = await Promise.all([listTags(), listImpliedTags()]);
  const names = new Map(tags.map((t) => [t.id, t.name]));
  const implied = new Map<string, string[]>();
  for (const { tagId, impliedId } of implications) {
    const list = implied.get(tagId);
    if (list) list.push(impliedId);
    else implied.set(tagId, [impliedId]);
  }
  return {
    tags: tags.map((t) => {
      const implies = implied.get(t.id) ?? [];
      return {
        id: t.id,
        name: t.name,
        description: t.description ?? null,
        colorHex: t.colorHex,
        implies,
        impliesNames: implies.map((id) => names.get(id) ?? id),
      };
    }),
  };
}

async function listLinkTypes(): Promise<ToolAnswer> {
  return {
    linkTypes: (await listEdgeTypes()).map((t) => ({
      id: t.id,
      name: t.name,
      colorHex: t.colorHex,
      description: t.description ?? null,
    })),
  };
}

async function searchMemos(args: ToolArgs): Promise<ToolAnswer> {
  if (isBlank(args.query)) throw new Error(TOOL_ERRORS.searchQuery);
  const input: { query: unknown; limit?: number } = { query: args.query };
  if (typeof args.limit === "number" && Number.isFinite(args.limit)) input.limit = args.limit;
  const search = await embeddings.get().searchEmbedder();
  if (!search.ok) throw new Error(search.missing === "config" ? TOOL_ERRORS.searchNoSlot : TOOL_ERRORS.searchNoKey);
  const { hits } = await makeSearchGraph({ embedder: search.embedder })(input);
  return {
    hits: hits.map((h) => ({
      memoId: h.nodeId,
      name: h.name,
      note: h.note,
      tagNames: h.tagNames,
      tagIds: h.tagIds,
      score: h.score,
      ...(h.nameMatch ? { nameMatch: true } : {}),
    })),
  };
}

async function inspectMemo(args: ToolArgs): Promise<ToolAnswer> {
  if (isBlank(args.memoId)) throw new Error(TOOL_ERRORS.inspectId);
  const detail = await inspectNode({ nodeId: args.memoId });
  if (!detail) return { memo: null };
  return {
    memo: {
      id: detail.nodeId,
      name: detail.name,
      note: detail.note,
      date: detail.date,
      dateEnd: detail.dateEnd,
      recurrenceRule: detail.recurrenceRule,
      url: detail.url,
      filePath: detail.filePath,
      location: detail.location,
      tagNames: detail.tagNames,
      tagIds: detail.tagIds,
      searchTerms: detail.searchTerms,
      // A hidden or missing memo at the other end is listed by id only, never by name.
      links: detail.edges.map((e) => ({
        linkId: e.edgeId,
        direction: e.direction,
        linkTypeId: e.edgeTypeId,
        linkTypeName: e.edgeTypeName,
        otherMemoId: e.otherNodeId,
        otherMemoName: e.otherNodeName,
      })),
    },
  };
}

const DIRECTIONS = ["outgoing", "incoming", "both"] as const;
type Direction = (typeof DIRECTIONS)[number];

interface ViaLink {
  linkId: string;
  linkTypeId: string;
  linkTypeName: string;
  fromMemoId: string;
  toMemoId: string;
}

type Side = "out" | "in";

/**
 * The links of visible seeds on one side, each with its far end's name (visible far ends only)
 * and its link type's name: one statement per slice of seeds, where reading the seeds, the
 * links, the far ends and the types one after another cost four round trips through the host.
 */
function seedLinks(seeds: readonly string[], side: Side, typeFilter: SQL | undefined) {
  const seed = alias(node, "seed");
  const other = alias(node, "other");
  const seedEnd = side === "out" ? edge.fromNodeId : edge.toNodeId;
  const otherEnd = side === "out" ? edge.toNodeId : edge.fromNodeId;
  return db()
    .select({
      id: edge.id,
      fromNodeId: edge.fromNodeId,
      toNodeId: edge.toNodeId,
      edgeTypeId: edge.edgeTypeId,
      createdAt: edge.createdAt,
      otherName: sql<string>`${other.name}`.as("other_name"),
      typeName: sql<string | null>`${edgeType.name}`.as("type_name"),
    })
    .from(edge)
    .innerJoin(seed, and(eq(seed.id, seedEnd), ne(seed.hidden, true)))
    .innerJoin(other, and(eq(other.id, otherEnd), ne(other.hidden, true)))
    .leftJoin(edgeType, eq(edgeType.id, edge.edgeTypeId))
    .where(and(inArray(seedEnd, seeds as string[]), typeFilter))
    .orderBy(asc(edge.createdAt), asc(edge.id));
}

async function listNeighbors(args: ToolArgs): Promise<ToolAnswer> {
  const prefix = "list_neighbors: ";
  const memoIds = idList(args, "memoIds", prefix);
  if (memoIds.length === 0) throw new Error(TOOL_ERRORS.neighborsEmpty);
  const linkTypeIds = idList(args, "linkTypeIds", prefix);
  const raw = args.direction ?? "both";
  if (!DIRECTIONS.includes(raw as Direction)) throw new Error(TOOL_ERRORS.neighborsDirection);
  const direction = raw as Direction;

  const sides: Side[] = direction === "both" ? ["out", "in"] : direction === "outgoing" ? ["out"] : ["in"];
  const typeFilter = linkTypeIds.length ? inArray(edge.edgeTypeId, linkTypeIds) : undefined;
  const seedSlices = slices([...new Set(memoIds)]);
  const found = await Promise.all(
    sides.flatMap((side) => seedSlices.map(async (s) => (await seedLinks(s, side, typeFilter)).map((row) => ({ ...row, side })))),
  );
  // Oldest link first (then by id), a link's outgoing reading before its incoming one.
  const rank = (side: Side) => (side === "out" ? 0 : 1);
  const rows = found.flat().sort((a, b) => a.createdAt.getTime() - b.createdAt.getTime() || byText(a.id, b.id) || rank(a.side) - rank(b.side));

  const names = new Map<string, string>();
  const neighbours = new Map<string, { links: ViaLink[]; linkIds: Set<string> }>();
  for (const row of rows) {
    const memoId = row.side === "out" ? row.toNodeId : row.fromNodeId;
    names.set(memoId, row.otherName);
    let entry = neighbours.get(memoId);
    if (!entry) neighbours.set(memoId, (entry = { links: [], linkIds: new Set() }));
    if (entry.linkIds.has(row.id)) continue;
    entry.linkIds.add(row.id);
    entry.links.push({
      linkId: row.id,
      linkTypeId: row.edgeTypeId,
      linkTypeName: row.typeName ?? row.edgeTypeId,
      fromMemoId: row.fromNodeId,
      toMemoId: row.toNodeId,
    });
  }
  if (neighbours.size === 0) return { neighbors: [] };

  const [tagIds, tagNames] = await Promise.all([tagsOfVisible([...neighbours.keys()]), tagNamesById()]);
  return {
    neighbors: [...neighbours].map(([memoId, { links }]) => {
      const ids = tagIds.get(memoId) ?? [];
      return { memoId, name: names.get(memoId), tagNames: ids.map((id) => tagNames.get(id) ?? id), tagIds: ids, viaLinks: links };
    }),
  };
}

function optionalBoolean(args: ToolArgs, key: string): boolean | null {
  const value = args[key];
  if (value === undefined || value === null) return null;
  if (typeof value !== "boolean") throw new Error(TOOL_ERRORS.notBoolean(key));
  return value;
}

function optionalDate(args: ToolArgs, key: string): number | null {
  const value = args[key];
  if (value === undefined || value === null) return null;
  if (typeof value !== "string") throw new Error(TOOL_ERRORS.notIsoText(key));
  const time = Date.parse(value);
  if (Number.isNaN(time)) throw new Error(TOOL_ERRORS.notParseable(key));
  return time;
}

function optionalInteger(args: ToolArgs, key: string, fallback: number, min: number, message: string): number {
  const value = args[key];
  if (value === undefined || value === null) return fallback;
  if (typeof value !== "number" || !Number.isInteger(value) || value < min) throw new Error(message);
  return value;
}

export const FILTER_DEFAULT_LIMIT = 25;
export const FILTER_MAX_LIMIT = 100;

async function filterMemos(args: ToolArgs): Promise<ToolAnswer> {
  const prefix = "filter_memos: ";
  const all = idList(args, "allTagIds", prefix);
  const any = idList(args, "anyTagIds", prefix);
  const exclude = idList(args, "excludeTagIds", prefix);
  const hasUrl = optionalBoolean(args, "hasUrl");
  const hasFile = optionalBoolean(args, "hasFile");
  const from = optionalDate(args, "dateFrom");
  const to = optionalDate(args, "dateTo");
  const limit = Math.min(optionalInteger(args, "limit", FILTER_DEFAULT_LIMIT, 1, TOOL_ERRORS.limit), FILTER_MAX_LIMIT);
  const offset = optionalInteger(args, "offset", 0, 0, TOOL_ERRORS.offset);

  // The filter runs in SQL and only the page's memos are read back: loading every visible memo
  // and its tags to filter them here cost about 350 ms at 10k memos.
  // One count over the memo's tags, however many ids: a condition per id nests one level
  // deeper each and overflows SQLite's expression depth at about a thousand.
  const carriesAll = (ids: string[]) =>
    sql`(SELECT COUNT(DISTINCT ${nodeTag.tagId}) FROM ${nodeTag} WHERE ${nodeTag.nodeId} = ${node.id} AND ${inArray(nodeTag.tagId, ids)}) = ${ids.length}`;
  const carriesAny = (ids: string[]) =>
    sql`EXISTS (SELECT 1 FROM ${nodeTag} WHERE ${nodeTag.nodeId} = ${node.id} AND ${inArray(nodeTag.tagId, ids)})`;
  const present = (column: typeof node.url | typeof node.filePath) => sql`(${column} IS NOT NULL AND ${column} <> '')`;
  const conditions: (SQL | undefined)[] = [ne(node.hidden, true)];
  if (all.length) conditions.push(carriesAll([...new Set(all)]));
  if (any.length) conditions.push(carriesAny(any));
  if (exclude.length) conditions.push(not(carriesAny(exclude)));
  if (hasUrl !== null) conditions.push(hasUrl ? present(node.url) : not(present(node.url)));
  if (hasFile !== null) conditions.push(hasFile ? present(node.filePath) : not(present(node.filePath)));
  // Dates are stored in whole seconds and compared in milliseconds, as a read memo's date would be.
  if (from !== null) conditions.push(sql`(${node.date} IS NOT NULL AND ${node.date} * 1000 >= ${from})`);
  if (to !== null) conditions.push(sql`(${node.date} IS NOT NULL AND ${node.date} * 1000 <= ${to})`);
  const where = and(...conditions);

  // One statement gives the page, each hit's tags with their names, and the count: every
  // statement is a round trip through the host, and four of them, two after one another, were
  // most of the call's time. The tags and the count are read in an outer query over the page,
  // so only the page's memos are looked up.
  const page = db()
    .select({
      id: node.id,
      name: node.name,
      url: node.url,
      filePath: node.filePath,
      date: node.date,
    })
    .from(node)
    .where(where)
    .orderBy(asc(node.name), asc(node.id))
    .limit(limit)
    // An agent may send any integer: past the safe range it would bind as a real.
    .offset(Math.min(offset, Number.MAX_SAFE_INTEGER))
    .as("page");
  const kept = await db()
    .select({
      id: page.id,
      name: page.name,
      url: page.url,
      filePath: page.filePath,
      date: page.date,
      // Computed once for the statement, while the page keeps its top-N sort.
      total: sql<number>`(SELECT count(*) FROM ${node} WHERE ${where})`.as("total"),
      // [id, name] of each tag, the name null for a tag that no longer exists.
      // (The page's columns are named without their table here: no join may give them a rival.)
      tags: sql<string>`(SELECT json_group_array(json_array(${nodeTag.tagId}, (SELECT ${tag.name} FROM ${tag} WHERE ${tag.id} = ${nodeTag.tagId}))) FROM ${nodeTag} WHERE ${nodeTag.nodeId} = ${page.id})`.as("tags"),
    })
    .from(page)
    .orderBy(asc(page.name), asc(page.id));
  // A page past the end carries no count: only then is it read on its own.
  const total =
    kept.length > 0 ? Number(kept[0].total) : offset === 0 ? 0 : (await db().select({ total: count() }).from(node).where(where))[0].total;
  const tagsOf = (memo: (typeof kept)[number]) =>
    (JSON.parse(memo.tags) as [string, string | null][]).sort((a, b) => byText(a[0], b[0]));
  return {
    hits: kept.map((memo) => {
      const tags = tagsOf(memo);
      return {
        memoId: memo.id,
        name: memo.name,
        url: memo.url,
        filePath: memo.filePath ?? null,
        date: iso(memo.date),
        tagNames: tags.map(([id, name]) => name ?? id),
        tagIds: tags.map(([id]) => id),
      };
    }),
    total,
    offset,
    limit,
    hasMore: Math.min(offset + limit, total) < total,
  };
}

export const READ_TOOLS: Readonly<Record<string, (args: ToolArgs) => Promise<ToolAnswer>>> = {
  get_workspace: getWorkspace,
  list_tags: listTagsTool,
  list_link_types: listLinkTypes,
  search_memos: searchMemos,
  inspect_memo: inspectMemo,
  list_neighbors: listNeighbors,
  filter_memos: filterMemos,
};
