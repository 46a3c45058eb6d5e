// The name search's reads: the visible memos whose name or a search term may match a query;
// and reads of a few memos or links at once: their tags, their names, the links themselves.

import { and, asc, eq, inArray, ne, sql, type SQL } from "drizzle-orm";
import { db } from "../../db/database";
import { edge, node, nodeTag, tag, type EdgeRecord, type TagRecord } from "../../db/schema";

/** SQLite binds at most a few hundred parameters comfortably per statement. */
const IDS_PER_STATEMENT = 500;

export interface NameCandidate {
  id: string;
  name: string;
  searchTerms: string[];
}

/**
 * Whether a word (a name or a term) may match the query `q` (already trimmed and in lower
 * case): equal to it, containing it, or contained in it, once trimmed and in lower case.
 * SQLite's lower() and trim() only know ASCII, so only an all-ASCII word is ruled out here; any
 * other word is kept, and the caller decides every kept word with the interface's own rules.
 */
function mayMatch(word: SQL, q: string): SQL {
  return sql`(length(CAST(${word} AS BLOB)) <> length(${word})
    OR instr(lower(${word}), ${q}) > 0
    OR instr(${q}, lower(trim(${word}, ' ' || char(9, 10, 11, 12, 13)))) > 0)`;
}

/**
 * The visible memos, by name, whose name or some search term may match `query`: a superset of
 * the matches, narrowed in SQLite so that a large workspace is not read whole for a search.
 * Terms are read as the memo record reads them: unreadable lists and non-text entries are none.
 */
export async function listNameCandidates(query: string): Promise<NameCandidate[]> {
  const q = query.trim().toLowerCase();
  const terms = sql`CASE WHEN ${node.searchTerms} = '[]' THEN 0
    WHEN json_valid(${node.searchTerms}) AND json_type(${node.searchTerms}) = 'array'
    THEN EXISTS (SELECT 1 FROM json_each(${node.searchTerms}) AS term
                 WHERE term.type = 'text' AND ${mayMatch(sql`term.value`, q)})
    ELSE 0 END`;
  return db()
    .select({ id: node.id, name: node.name, searchTerms: node.searchTerms })
    .from(node)
    .where(and(ne(node.hidden, true), sql`(${mayMatch(sql`${node.name}`, q)} OR ${terms})`))
    .orderBy(asc(node.name), asc(node.id));
}

function slicesOf(ids: readonly string[]): string[][] {
  const slices: string[][] = [];
  for (let i = 0; i < ids.length; i += IDS_PER_STATEMENT) slices.push(ids.slice(i, i + IDS_PER_STATEMENT));
  return slices;
}

/** Name and hidden flag of each of `ids` that exists, hidden memos included. */
export async function listNamesOfNodes(ids: readonly string[]): Promise<Map<string, { name: string; hidden: boolean }>> {
  const rows = (
    await Promise.all(
      slicesOf([...new Set(ids)]).map((slice) =>
        db().select({ id: node.id, name: node.name, hidden: node.hidden }).from(node).where(inArray(node.id, slice)),
      ),
    )
  ).flat();
  return new Map(rows.map((r) => [r.id, { name: r.name, hidden: r.hidden }]));
}

/** The links of `ids` that exist. */
export async function listEdgesByIds(ids: readonly string[]): Promise<EdgeRecord[]> {
  return (await Promise.all(slicesOf([...new Set(ids)]).map((slice) => db().select().from(edge).where(inArray(edge.id, slice))))).flat();
}

/** The tags of each of `ids` by name (as `listTagsOfNode` orders them); memos without tags are absent. */
export async function listTagsOfNodes(ids: readonly string[]): Promise<Map<string, TagRecord[]>> {
  const rows = (
    await Promise.all(
      slicesOf(ids).map((slice) =>
        db()
          .select({ nodeId: nodeTag.nodeId, tag })
          .from(nodeTag)
          .innerJoin(tag, eq(tag.id, nodeTag.tagId))
          .where(inArray(nodeTag.nodeId, slice))
          .orderBy(asc(tag.name), asc(tag.id)),
      ),
    )
  ).flat();
  const byNode = new Map<string, TagRecord[]>();
  for (const { nodeId, tag: record } of rows) {
    const list = byNode.get(nodeId);
    if (list) list.push(record);
    else byNode.set(nodeId, [record]);
  }
  return byNode;
}
