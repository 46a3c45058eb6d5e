// The reclassifier: a selection of existing memos becomes an edit draft (tag and search-term
// changes, links to add and remove, and, only to merge duplicates, field edits and deletions).

import { listEdges } from "../../services/node.service";
import { loadEmbeddingMatrix } from "../../services/nodeEmbedding.service";
import { graphToolDispatcher, isPassThrough, providerFailure, readPools, REEMBED_WAIT_MS, roundRecorder } from "../classifier/classifier";
import type { EditDraft, ReclassificationResult } from "../../services/ai/classifierTypes";
import { GRAPH_TOOLS, inspectNode, type NodeDetail } from "../../services/ai/graphTools";
import { waitForEmbeddingDrain } from "../embeddings/reembedQueue";
import { reclassifierSystemPrompt, reclassifierUserPrompt, type SelectedMemo } from "./reclassifyPrompts";
import { RECLASSIFIER_RESPONSE_SCHEMA } from "../../services/ai/reclassifySchema";
import { buildReadyPair } from "../providers/slots";
import { boundModelAnswer, countEditOperations, editDraftShape, nameMemosInRationales, validateEditDraft, type NodeTime } from "../../services/ai/validation";

export { countEditOperations };

export const RECLASSIFY_PROVIDER_FAILED = "LLM provider failed during reclassification";
const UNKNOWN_NAME = "(unknown)";

export interface ReclassifyInput {
  memoIds: readonly string[];
  guidelines: string;
  onActivity?: (text: string) => void;
  signal?: AbortSignal;
}

const now = () => performance.now();

/** The prompt's record of one inspected memo; other memos are named from the visible ones. */
export function describeSelected(detail: NodeDetail, visibleNames: ReadonlyMap<string, string>): SelectedMemo {
  return {
    memoId: detail.nodeId,
    name: detail.name,
    note: detail.note,
    url: detail.url,
    date: detail.date,
    dateEnd: detail.dateEnd,
    location: detail.location,
    filePath: detail.filePath,
    tagIds: detail.tagIds,
    searchTerms: detail.searchTerms,
    links: detail.edges.map((e) => ({
      linkId: e.edgeId,
      direction: e.direction,
      edgeTypeId: e.edgeTypeId,
      otherNodeId: e.otherNodeId,
      otherName: visibleNames.get(e.otherNodeId) ?? UNKNOWN_NAME,
    })),
  };
}

export async function reclassifyMemos(input: ReclassifyInput): Promise<ReclassificationResult> {
  const { llm, embedder } = await buildReadyPair();
  await waitForEmbeddingDrain(REEMBED_WAIT_MS);

  const started = now();
  const [pools, links] = await Promise.all([readPools(), listEdges()]);
  const visible = new Map(pools.memos.map((m) => [m.id, m]));
  const names = new Map(pools.memos.map((m) => [m.id, m.name]));
  const selectedIds = [...new Set(input.memoIds)].filter((id) => visible.has(id));
  const details = (await Promise.all(selectedIds.map((nodeId) => inspectNode({ nodeId })))).filter((d): d is NodeDetail => d !== null);
  const selected = details.map((d) => describeSelected(d, names));
  const nodeTimeById = new Map<string, NodeTime>(
    details.map((d) => {
      const memo = visible.get(d.nodeId)!;
      return [d.nodeId, { date: memo.date ?? null, dateEnd: memo.dateEnd ?? null, recurrenceRule: memo.recurrenceRule ?? null }];
    }),
  );
  const pullPoolsMs = now() - started;

  const loading = now();
  const matrix = await loadEmbeddingMatrix(embedder.embedderId);
  const loadEmbeddingsMs = now() - loading;

  const recorder = roundRecorder();
  const looping = now();
  let answer: unknown;
  try {
    answer = await llm.runWithTools({
      systemPrompt: reclassifierSystemPrompt(),
      userPrompt: reclassifierUserPrompt({
        memos: selected,
        guidelines: input.guidelines,
        tags: pools.tags,
        edgeTypes: pools.edgeTypes,
        implications: pools.implications,
      }),
      tools: [...GRAPH_TOOLS],
      responseSchema: RECLASSIFIER_RESPONSE_SCHEMA,
      onToolCall: graphToolDispatcher({ embedder, matrix, memos: pools.memos, onActivity: input.onActivity }),
      onEvent: recorder.onEvent,
      signal: input.signal,
    });
  } catch (error) {
    if (isPassThrough(error)) throw error;
    throw providerFailure(RECLASSIFY_PROVIDER_FAILED, llm, error);
  }
  const llmLoopTotalMs = now() - looping;

  const validating = now();
  boundModelAnswer(answer);
  let editDraft: EditDraft;
  const shaped = editDraftShape.safeParse(answer);
  if (shaped.success && countEditOperations(shaped.data) === 0) {
    // "Nothing to change" is a valid answer, though an empty edit draft fails validation.
    editDraft = { memoEdits: [], addLinks: [], removeLinks: [], rationale: shaped.data.rationale };
  } else {
    const validated = validateEditDraft(answer, {
      tagIds: new Set(pools.tags.map((t) => t.id)),
      edgeTypeIds: new Set(pools.edgeTypes.map((t) => t.id)),
      visibleNodeIds: new Set(visible.keys()),
      existingLinkIds: new Set(links.map((l) => l.id)),
      nodeTimeById,
      deletableMemoIds: new Set(selectedIds),
    });
    editDraft = nameMemosInRationales(validated, names);
  }
  const validateMs = now() - validating;

  return {
    editDraft,
    timings: {
      totalMs: now() - started,
      phases: { pullPoolsMs, loadEmbeddingsMs, preRetrievalEmbedMs: null, candidateHydrationMs: null, llmLoopTotalMs, validateMs },
      llmRounds: recorder.rounds(),
      tokenUsage: recorder.usage(),
    },
    classifierModelId: llm.modelId,
  };
}
