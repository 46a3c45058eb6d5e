// The classifier: one captured context plus the user's guidance becomes a draft of new memos,
// links and tags from the user's vocabulary, for review before anything is written.
//
// A run reads its pools and vectors once, retrieves the memos closest to the capture, lets the
// model search and inspect the graph through two read-only tools, and validates the answer
// against the pools it read. Nothing of a run outlives it.

import type { CapturedContext } from "../../services/capturedContext";
import type { EdgeTypeRecord, NodeRecord, TagRecord } from "../../db/schema";
import { listEdgeTypes } from "../../services/edgeType.service";
import { listImpliedTags, type Implication } from "../../services/impliedTag.service";
import { listNodes, listTagsOfNode } from "../../services/node.service";
import { countUnsearchable, loadEmbeddingMatrix, topK, type EmbeddingMatrix } from "../../services/nodeEmbedding.service";
import { listTags } from "../../services/tag.service";
import { classifierSystemPrompt, classifierUserPrompt } from "./classifierPrompts";
import { CLASSIFIER_RESPONSE_SCHEMA } from "../../services/ai/classifierSchema";
import { contextSummary } from "./classifierSummary";
import type {
  CandidateNode,
  ClassificationResult,
  DraftClassification,
  NodeRef,
  Refinement,
  RoundTiming,
  Timings,
} from "../../services/ai/classifierTypes";
import { AiProviderException, AiSchemaException, AiVocabularyException, EmbedderException } from "../../services/ai/errors";
import { errorText } from "../../core/errors";
import { GRAPH_TOOLS, inspectNode, makeSearchGraph, toolActivityText } from "../../services/ai/graphTools";
import { waitForEmbeddingDrain } from "../embeddings/reembedQueue";
import { buildReadyPair } from "../providers/slots";
import type { Embedder, LlmAdapter, LlmEvent, TokenUsage } from "../../services/ai/types";
import { boundModelAnswer, validateDraft } from "../../services/ai/validation";

export { contextSummary };

export const DEFAULT_CANDIDATES_K = 15;
export const REEMBED_WAIT_MS = 15_000;

export const CLASSIFY_MESSAGES = {
  providerFailed: "LLM provider failed during classification",
  preRetrievalFailed: "Embedder failed during pre-retrieval",
  vectorShape: (got: number, dimensions: number) =>
    `Embedder returned an unexpected vector shape (got ${got} vector(s), expected 1 of dimension ${dimensions})`,
  unknownTool: (name: string) => `Unknown tool: ${name}`,
  drafting: (name: string) => `Drafting memo “${name}”`,
} as const;

export interface ClassifyInput {
  context: CapturedContext;
  guidelines: string;
  memoLimit: number | null;
  refinement?: Refinement;
  /** Short progress lines for the queue card. */
  onActivity?: (text: string) => void;
  /** The user's cancel. */
  signal?: AbortSignal;
}

export interface RunClassificationInput extends ClassifyInput {
  llm: LlmAdapter;
  embedder: Embedder;
  initialCandidatesK?: number;
}

const now = () => performance.now();

export async function classifyCapture(input: ClassifyInput): Promise<ClassificationResult> {
  const { llm, embedder } = await buildReadyPair();
  await waitForEmbeddingDrain(REEMBED_WAIT_MS);
  const unsearchableMemoCount = await countUnsearchable(embedder.embedderId);
  const { draft, timings } = await runClassification({ ...input, llm, embedder });
  return { draft, timings, classifierModelId: llm.modelId, unsearchableMemoCount };
}

/**
 * Keeps at most `limit` memos, most important first, the primary always among them (the last
 * kept memo gives way to it), and only the links whose two ends are still there.
 */
export function applyMemoLimit(draft: DraftClassification, limit: number | null): DraftClassification {
  if (limit === null || draft.proposedNodes.length <= limit) return draft;
  let kept = draft.proposedNodes.slice(0, limit);
  const primary = draft.proposedNodes.find((m) => m.isPrimary);
  if (primary && !kept.includes(primary)) kept = [primary, ...kept.filter((m) => m !== primary)].slice(0, limit);
  const keptIds = new Set(kept.map((m) => m.tempId));
  const stays = (ref: NodeRef) => ref.kind === "existing" || keptIds.has(ref.tempId);
  return { ...draft, proposedNodes: kept, proposedEdges: draft.proposedEdges.filter((e) => stays(e.fromRef) && stays(e.toRef)) };
}

// ---------------------------------------------------------------------------------------------
// Pieces the reclassifier shares.

export interface Pools {
  edgeTypes: EdgeTypeRecord[];
  tags: TagRecord[];
  memos: NodeRecord[];
  implications: Implication[];
}

export async function readPools(): Promise<Pools> {
  const [edgeTypes, tags, memos, implications] = await Promise.all([
    listEdgeTypes(),
    listTags(),
    listNodes({ includeHidden: false }),
    listImpliedTags(),
  ]);
  return { edgeTypes, tags, memos, implications };
}

/** Records rounds from the loop's events: one record per round, tool calls appended in order. */
export function roundRecorder(): { onEvent(event: LlmEvent): void; rounds(): RoundTiming[]; usage(): TokenUsage | null } {
  const byRound = new Map<number, RoundTiming>();
  return {
    onEvent(event) {
      if (event.kind === "roundEnd") {
        const toolCalls = byRound.get(event.round)?.toolCalls ?? [];
        byRound.set(event.round, {
          round: event.round,
          llmCallMs: event.llmCallMs,
          toolCalls,
          ...(event.tokenUsage ? { tokenUsage: event.tokenUsage } : {}),
        });
      } else {
        const record = byRound.get(event.round);
        const call = { name: event.name, durationMs: event.durationMs };
        if (record) record.toolCalls.push(call);
        else byRound.set(event.round, { round: event.round, llmCallMs: 0, toolCalls: [call] });
      }
    },
    rounds: () => [...byRound.values()].sort((a, b) => a.round - b.round),
    usage() {
      let sum: TokenUsage | null = null;
      for (const { tokenUsage } of byRound.values()) {
        if (!tokenUsage) continue;
        sum ??= { inputTokens: 0, outputTokens: 0, totalTokens: 0 };
        sum.inputTokens += tokenUsage.inputTokens;
        sum.outputTokens += tokenUsage.outputTokens;
        sum.totalTokens += tokenUsage.totalTokens;
        if (tokenUsage.costUsd !== undefined) sum.costUsd = (sum.costUsd ?? 0) + tokenUsage.costUsd;
      }
      return sum;
    },
  };
}

/** The tool dispatcher of one run, reporting each call's activity line first. */
export function graphToolDispatcher(options: {
  embedder: Embedder;
  matrix: EmbeddingMatrix;
  memos: readonly NodeRecord[];
  onActivity?: (text: string) => void;
}): (name: string, input: unknown) => Promise<unknown> {
  const search = makeSearchGraph({ embedder: options.embedder, preloadedEmbeddings: options.matrix, preloadedNodes: options.memos });
  const names = options.onActivity ? new Map(options.memos.map((m) => [m.id, m.name])) : null;
  return async (name, input) => {
    if (options.onActivity && names) {
      const line = toolActivityText(name, input, names);
      if (line !== undefined) options.onActivity(line);
    }
    if (name === "searchGraph") return search(input);
    if (name === "inspectNode") return inspectNode(input);
    throw new Error(CLASSIFY_MESSAGES.unknownTool(name));
  };
}

/** Errors the pipelines let through as they are; anything else is the provider's failure. */
export function isPassThrough(error: unknown): boolean {
  return error instanceof EmbedderException || error instanceof AiSchemaException || error instanceof AiVocabularyException;
}

export function providerFailure(message: string, llm: LlmAdapter, error: unknown): AiProviderException {
  return new AiProviderException(
    message,
    { slot: "classifier", providerId: llm.providerId, modelId: llm.modelId, providerError: errorText(error) },
    { cause: error },
  );
}

// ---------------------------------------------------------------------------------------------
// Memo names while the answer streams.

const NAME_MEMBER = /"name"\s*:\s*"((?:\\.|[^"\\])*)"/.source;

/**
 * Reports each `"name"` string of the streamed answer once, in order. Only the text after the
 * last complete match is scanned again, so a long answer costs one pass, and a name split across
 * two pieces of the stream is reported once it is complete. A new stream (the next round or an
 * attempt again) starts its scan over; names already reported are not reported again.
 */
export function draftingReporter(onActivity: (text: string) => void): (snapshot: string) => void {
  let reported = 0;
  let seen = 0;
  let scanFrom = 0;
  let previousLength = 0;
  const pattern = new RegExp(NAME_MEMBER, "g");
  return (snapshot) => {
    if (snapshot.length < previousLength) {
      seen = 0;
      scanFrom = 0;
    }
    previousLength = snapshot.length;
    pattern.lastIndex = scanFrom;
    for (let match = pattern.exec(snapshot); match; match = pattern.exec(snapshot)) {
      scanFrom = pattern.lastIndex;
      let name: unknown;
      try {
        name = JSON.parse(`"${match[1]}"`);
      } catch {
        continue;
      }
      seen += 1;
      if (seen > reported) {
        reported = seen;
        onActivity(CLASSIFY_MESSAGES.drafting(String(name)));
      }
    }
  };
}

// ---------------------------------------------------------------------------------------------

async function retrieveCandidates(
  query: string,
  k: number,
  embedder: Embedder,
  matrix: EmbeddingMatrix,
  memos: readonly NodeRecord[],
): Promise<{ candidates: CandidateNode[]; embedMs: number; hydrationMs: number }> {
  const started = now();
  let vectors: Float32Array[];
  try {
    vectors = await embedder.embed([query]);
  } catch (error) {
    throw new EmbedderException(
      CLASSIFY_MESSAGES.preRetrievalFailed,
      { embedderId: embedder.embedderId, stage: "embed", providerError: errorText(error) },
      { cause: error },
    );
  }
  if (vectors.length !== 1 || vectors[0].length !== embedder.dimensions)
    throw new EmbedderException(CLASSIFY_MESSAGES.vectorShape(vectors.length, embedder.dimensions), {
      embedderId: embedder.embedderId,
      stage: "embed",
    });
  const embedMs = now() - started;

  const hydrating = now();
  const visible = new Map(memos.map((m) => [m.id, m]));
  const hits = topK(matrix, vectors[0], k).filter((hit) => visible.has(hit.nodeId));
  const candidates = await Promise.all(
    hits.map(async (hit) => {
      const memo = visible.get(hit.nodeId)!;
      const tags = await listTagsOfNode(memo.id);
      return {
        nodeId: memo.id,
        name: memo.name,
        note: memo.note,
        score: hit.score,
        tagIds: tags.map((t) => t.id),
        tagNames: tags.map((t) => t.name),
      };
    }),
  );
  return { candidates, embedMs, hydrationMs: now() - hydrating };
}

export async function runClassification(input: RunClassificationInput): Promise<{ draft: DraftClassification; timings: Timings }> {
  const { llm, embedder, onActivity } = input;
  const started = now();
  const pools = await readPools();
  const pullPoolsMs = now() - started;

  const query = contextSummary(input.context);

  const loading = now();
  const matrix = await loadEmbeddingMatrix(embedder.embedderId);
  const loadEmbeddingsMs = now() - loading;

  let candidates: CandidateNode[] = [];
  let preRetrievalEmbedMs: number | null = null;
  let candidateHydrationMs: number | null = null;
  if (matrix.nodeIds.length > 0 && query.trim() !== "") {
    const retrieved = await retrieveCandidates(query, input.initialCandidatesK ?? DEFAULT_CANDIDATES_K, embedder, matrix, pools.memos);
    candidates = retrieved.candidates;
    preRetrievalEmbedMs = retrieved.embedMs;
    candidateHydrationMs = retrieved.hydrationMs;
  }

  const systemPrompt = classifierSystemPrompt();
  const userPrompt = classifierUserPrompt({
    context: input.context,
    guidelines: input.guidelines,
    tags: pools.tags,
    edgeTypes: pools.edgeTypes,
    impliedEdges: pools.implications,
    candidateNodes: candidates,
    refinement: input.refinement,
    memoLimit: input.memoLimit,
  });

  const recorder = roundRecorder();
  const looping = now();
  let answer: unknown;
  try {
    answer = await llm.runWithTools({
      systemPrompt,
      userPrompt,
      tools: [...GRAPH_TOOLS],
      responseSchema: CLASSIFIER_RESPONSE_SCHEMA,
      onToolCall: graphToolDispatcher({ embedder, matrix, memos: pools.memos, onActivity }),
      onEvent: recorder.onEvent,
      ...(onActivity ? { onStreamSnapshot: draftingReporter(onActivity) } : {}),
      signal: input.signal,
    });
  } catch (error) {
    if (isPassThrough(error)) throw error;
    throw providerFailure(CLASSIFY_MESSAGES.providerFailed, llm, error);
  }
  const llmLoopTotalMs = now() - looping;

  const validating = now();
  boundModelAnswer(answer);
  const validated = validateDraft(answer, {
    tagIds: new Set(pools.tags.map((t) => t.id)),
    edgeTypeIds: new Set(pools.edgeTypes.map((t) => t.id)),
    knownNodeIds: new Set(pools.memos.map((m) => m.id)),
  });
  const draft = applyMemoLimit(validated, input.memoLimit);
  const validateMs = now() - validating;

  return {
    draft,
    timings: {
      totalMs: now() - started,
      phases: { pullPoolsMs, loadEmbeddingsMs, preRetrievalEmbedMs, candidateHydrationMs, llmLoopTotalMs, validateMs },
      llmRounds: recorder.rounds(),
      tokenUsage: recorder.usage(),
    },
  };
}
