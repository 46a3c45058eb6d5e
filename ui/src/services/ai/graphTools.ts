// The two read-only tools through which a model looks into the user's graph during
// classification: searchGraph (by name and by meaning) and inspectNode (one memo in full).
// Hidden memos are invisible to both.

import { inArray } from "drizzle-orm";
import { z } from "../../core/validator";
import { db } from "../../db/database";
import { node, type NodeRecord } from "../../db/schema";
import { listEdgeTypes } from "../edgeType.service";
import { getNode, listEdgesOfNode, listNameCandidates, listTagsOfNode, listTagsOfNodes } from "../node.service";
import { loadEmbeddingMatrix, topK, type EmbeddingMatrix } from "../nodeEmbedding.service";
import { EmbedderException } from "./errors";
import { errorText } from "../../core/errors";
import type { Embedder, ModelTool } from "./types";

export const DEFAULT_HIT_LIMIT = 10;
export const MAX_HIT_LIMIT = 25;
export const MIN_PARTIAL_LENGTH = 3;

export const SEARCH_GRAPH_TOOL: ModelTool = {
  name: "searchGraph",
  description:
    "Search the user graph for nodes related to a free-text query. Returns name matches first (nodes whose name or search terms lexically match the query, flagged nameMatch: true), then the closest matches by semantic similarity, each with its tag names (what kind of thing it is) alongside the tag ids. Use this when the candidate nodes you were given do not cover an entity you want to reuse, or when you suspect a related node exists that was not surfaced. Read the tag names to tell same-named but different-kind entities apart before reusing one.",
  inputSchema: {
    type: "object",
    properties: {
      query: { type: "string", description: "Free-text query (entity name, topic, …)." },
      limit: { type: "integer", description: "Optional max number of hits to return. Defaults to 10, capped at 25." },
    },
    required: ["query"],
    additionalProperties: false,
  },
};

export const INSPECT_NODE_TOOL: ModelTool = {
  name: "inspectNode",
  description:
    "Return full detail for a single node by id: its note body, the names of every tag attached to it (what kind of thing it is), and every edge incident on it named by link type and neighbor. Use this to decide whether a candidate matches an entity in the capture before proposing a matchedExistingNodeId - the tag names tell same-named but different-kind entities apart.",
  inputSchema: {
    type: "object",
    properties: { nodeId: { type: "string", description: "The id of an existing node." } },
    required: ["nodeId"],
    additionalProperties: false,
  },
};

/** In the order the pipelines offer them. */
export const GRAPH_TOOLS: readonly ModelTool[] = [SEARCH_GRAPH_TOOL, INSPECT_NODE_TOOL];

export interface SearchHit {
  nodeId: string;
  name: string;
  note: string | null;
  score: number | null;
  tagIds: string[];
  tagNames: string[];
  nameMatch?: true;
}

export interface NodeEdgeDetail {
  edgeId: string;
  direction: "outgoing" | "incoming";
  edgeTypeId: string;
  edgeTypeName: string;
  otherNodeId: string;
  otherNodeName: string | null;
}

export interface NodeDetail {
  nodeId: string;
  name: string;
  note: string | null;
  date: string | null;
  dateEnd: string | null;
  recurrenceRule: string | null;
  url: string | null;
  filePath: string | null;
  location: { label: string; lat: number; lng: number } | null;
  tagIds: string[];
  tagNames: string[];
  searchTerms: string[];
  edges: NodeEdgeDetail[];
}

function issuesText(error: z.ZodError): string {
  return error.issues.map((issue) => `${issue.path.map(String).join(".")}: ${issue.message}`).join(", ");
}

const searchInput = z.object({
  query: z.string().trim().min(1),
  limit: z.number().int().min(1).max(MAX_HIT_LIMIT).optional(),
});

const inspectInput = z.object({ nodeId: z.string().trim().min(1) });

export async function inspectNode(input: unknown): Promise<NodeDetail | null> {
  const parsed = inspectInput.safeParse(input);
  if (!parsed.success) throw new Error(`Invalid inspectNode input: ${issuesText(parsed.error)}`);
  const memo = await getNode(parsed.data.nodeId);
  if (!memo || memo.hidden) return null;
  const [tags, edges, edgeTypes] = await Promise.all([listTagsOfNode(memo.id), listEdgesOfNode(memo.id), listEdgeTypes()]);
  const typeNames = new Map(edgeTypes.map((t) => [t.id, t.name]));
  const otherIds = [...new Set(edges.map((e) => (e.fromNodeId === memo.id ? e.toNodeId : e.fromNodeId)))];
  // Every neighbour's name in one read, however many links the memo has.
  const neighbours = otherIds.length
    ? await db().select({ id: node.id, name: node.name, hidden: node.hidden }).from(node).where(inArray(node.id, otherIds))
    : [];
  const names = new Map(neighbours.filter((n) => !n.hidden).map((n) => [n.id, n.name]));
  return {
    nodeId: memo.id,
    name: memo.name,
    note: memo.note,
    date: memo.date ? memo.date.toISOString() : null,
    dateEnd: memo.dateEnd ? memo.dateEnd.toISOString() : null,
    recurrenceRule: memo.recurrenceRule,
    url: memo.url,
    filePath: memo.filePath,
    location:
      memo.locationLat != null && memo.locationLng != null
        ? { label: memo.locationLabel ?? "", lat: memo.locationLat, lng: memo.locationLng }
        : null,
    tagIds: tags.map((t) => t.id),
    tagNames: tags.map((t) => t.name),
    searchTerms: memo.searchTerms,
    edges: edges.map((e) => {
      const outgoing = e.fromNodeId === memo.id;
      const other = outgoing ? e.toNodeId : e.fromNodeId;
      return {
        edgeId: e.id,
        direction: outgoing ? "outgoing" : "incoming",
        edgeTypeId: e.edgeTypeId,
        edgeTypeName: typeNames.get(e.edgeTypeId) ?? e.edgeTypeId,
        otherNodeId: other,
        otherNodeName: names.get(other) ?? null,
      };
    }),
  };
}

export interface SearchGraphOptions {
  embedder: Embedder;
  preloadedEmbeddings?: EmbeddingMatrix;
  preloadedNodes?: readonly NodeRecord[];
}

/** Exact matches of the name or a term first, then partial ones (3 characters on the shorter side). */
function nameMatches(
  memos: readonly (Pick<NodeRecord, "id" | "name" | "searchTerms"> & { hidden?: boolean })[],
  query: string,
  limit: number,
): string[] {
  const q = query.trim().toLowerCase();
  const exact: string[] = [];
  const partial: string[] = [];
  for (const memo of memos) {
    if (memo.hidden) continue;
    const words = [memo.name, ...memo.searchTerms].map((w) => w.trim().toLowerCase());
    if (words.some((w) => w === q)) exact.push(memo.id);
    else if (
      words.some((w) => (q.length >= MIN_PARTIAL_LENGTH && w.includes(q)) || (w.length >= MIN_PARTIAL_LENGTH && q.includes(w)))
    )
      partial.push(memo.id);
  }
  return [...exact, ...partial].slice(0, limit);
}

export function makeSearchGraph(options: SearchGraphOptions): (input: unknown) => Promise<{ hits: SearchHit[] }> {
  const { embedder } = options;
  let matrix: EmbeddingMatrix | undefined = options.preloadedEmbeddings;
  const memos: readonly NodeRecord[] | undefined = options.preloadedNodes;

  return async (input) => {
    const parsed = searchInput.safeParse(input);
    if (!parsed.success) throw new Error(`Invalid searchGraph input: ${issuesText(parsed.error)}`);
    const limit = parsed.data.limit ?? DEFAULT_HIT_LIMIT;
    const query = parsed.data.query;
    // Without preloaded memos only those SQLite cannot rule out are read: reading every
    // visible memo for each search cost about a second at 10k memos.
    const [loaded, candidates] = await Promise.all([matrix ?? loadEmbeddingMatrix(embedder.embedderId), memos ?? listNameCandidates(query)]);
    matrix = loaded;
    const byName = nameMatches(candidates, query, limit);
    const scores = new Map<string, number>();
    const semantic: string[] = [];
    if (matrix.nodeIds.length > 0) {
      let vectors: Float32Array[];
      try {
        vectors = await embedder.embed([query]);
      } catch (error) {
        throw new EmbedderException(
          "Embedder failed while running searchGraph",
          { embedderId: embedder.embedderId, stage: "embed", providerError: errorText(error) },
          { cause: error },
        );
      }
      if (vectors.length !== 1 || vectors[0].length !== embedder.dimensions)
        throw new EmbedderException(
          `Embedder returned an unexpected vector shape (got ${vectors.length} vector(s), expected 1 of dimension ${embedder.dimensions})`,
          { embedderId: embedder.embedderId, stage: "embed" },
        );
      for (const hit of topK(matrix, vectors[0], limit)) {
        scores.set(hit.nodeId, hit.score);
        semantic.push(hit.nodeId);
      }
    }
    const nameSet = new Set(byName);
    const merged = [...byName, ...semantic.filter((id) => !nameSet.has(id))];

    // The hits' memos and tags in two reads, not two per hit.
    const [rows, tagsOf] = await Promise.all([
      merged.length
        ? db().select({ id: node.id, name: node.name, note: node.note, hidden: node.hidden }).from(node).where(inArray(node.id, merged))
        : [],
      listTagsOfNodes(merged),
    ]);
    const byId = new Map(rows.map((row) => [row.id, row]));
    const hits: SearchHit[] = [];
    for (const id of merged) {
      const memo = byId.get(id);
      const tags = tagsOf.get(id) ?? [];
      if (!memo || memo.hidden) continue;
      hits.push({
        nodeId: memo.id,
        name: memo.name,
        note: memo.note,
        score: scores.get(id) ?? null,
        tagIds: tags.map((t) => t.id),
        tagNames: tags.map((t) => t.name),
        ...(nameSet.has(id) ? { nameMatch: true as const } : {}),
      });
    }
    return { hits };
  };
}

/** The progress line the queue card shows while a tool runs. */
export function toolActivityText(name: string, input: unknown, namesById: ReadonlyMap<string, string>): string | undefined {
  if (name === "searchGraph") {
    const parsed = searchInput.safeParse(input);
    return parsed.success ? `Searching your graph for “${parsed.data.query}”` : "Searching your graph";
  }
  if (name === "inspectNode") {
    const parsed = inspectInput.safeParse(input);
    const memoName = parsed.success ? namesById.get(parsed.data.nodeId) : undefined;
    return memoName !== undefined ? `Reading “${memoName}”` : "Reading a memo";
  }
  return undefined;
}
