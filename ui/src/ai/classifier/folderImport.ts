// Classifying the files of a folder import: each file is classified as a captured document,
// but yields exactly one new memo, named after the file and referring to it in place; the
// model only chooses its tags and links to memos that already exist. The files' drafts are
// merged into one draft for review.

import type { CapturedContext } from "../../services/capturedContext";
import { fileBookmarkCreate } from "../../host/files";
import type { DraftClassification, NodeRef, ProposedEdge, ProposedNode, RoundTiming, Timings } from "../../services/ai/classifierTypes";
import { AiSlotNotConfiguredException } from "../../services/ai/errors";
import type { FolderClassification, QueuePipelines } from "../queue/queuePipelines";
import type { QueueFile } from "../../services/ai/queueTypes";
import type { TokenUsage } from "../../services/ai/types";

export const FOLDER_IMPORT_GUIDANCE =
  "This capture is a single local file being imported into the graph. Treat it as ONE memo that represents the file itself. Do not create separate memos for entities implied by the filename - only choose tags for this memo and, where clearly warranted, link it to memos that already exist.";

export const IMPORTED_FILE_APP = "Imported file";

/** The file's name without its extension, unless that would leave nothing. */
export function fileDisplayName(file: Pick<QueueFile, "name" | "ext">): string {
  if (!file.ext) return file.name;
  const ending = `.${file.ext}`.toLowerCase();
  if (!file.name.toLowerCase().endsWith(ending)) return file.name;
  const stem = file.name.slice(0, file.name.length - ending.length);
  return stem === "" ? file.name : stem;
}

export function fileContext(file: QueueFile): CapturedContext {
  return {
    kind: "app",
    appName: IMPORTED_FILE_APP,
    bundlePath: null,
    document: { name: file.name, path: file.path },
  } as CapturedContext;
}

function fileMemo(file: QueueFile, bookmark: string, tempId: string, tagIds: readonly string[]): ProposedNode {
  return {
    tempId,
    isPrimary: true,
    name: fileDisplayName(file),
    note: null,
    date: null,
    dateEnd: null,
    recurrence: null,
    url: null,
    location: null,
    searchTerms: file.ext ? [file.ext] : [],
    proposedTagIds: [...tagIds],
    matchedExistingNodeId: null,
    rationale: null,
    fileReference: { bookmark, path: file.path },
  };
}

/** One file's draft: its file memo, the existing memos the model matched, and their links. */
export function fileDraftOf(file: QueueFile, bookmark: string, draft: DraftClassification | null): DraftClassification {
  const primary = draft?.proposedNodes.find((n) => n.isPrimary);
  if (!draft || !primary || primary.matchedExistingNodeId) return { proposedNodes: [fileMemo(file, bookmark, "file", [])], proposedEdges: [] };
  const matched = draft.proposedNodes.filter((n) => n !== primary && n.matchedExistingNodeId);
  const nodes = [fileMemo(file, bookmark, primary.tempId, primary.proposedTagIds), ...matched];
  const kept = new Set(nodes.map((n) => n.tempId));
  const endKept = (ref: NodeRef) => ref.kind === "existing" || kept.has(ref.tempId);
  return { proposedNodes: nodes, proposedEdges: draft.proposedEdges.filter((e) => endKept(e.fromRef) && endKept(e.toRef)) };
}

/** The files' drafts as one: shared matches once ("m{k}"), every other memo "f{file}_{memo}". */
export function mergeFileDrafts(drafts: readonly DraftClassification[]): DraftClassification {
  const nodes: ProposedNode[] = [];
  const edges: ProposedEdge[] = [];
  const byExisting = new Map<string, string>();
  drafts.forEach((draft, fileIndex) => {
    const mapping = new Map<string, string>();
    draft.proposedNodes.forEach((node, memoIndex) => {
      const existing = node.matchedExistingNodeId;
      if (existing) {
        let shared = byExisting.get(existing);
        if (shared === undefined) {
          shared = `m${byExisting.size}`;
          byExisting.set(existing, shared);
          nodes.push({ ...node, tempId: shared, isPrimary: false });
        }
        mapping.set(node.tempId, shared);
        return;
      }
      const tempId = `f${fileIndex}_${memoIndex}`;
      mapping.set(node.tempId, tempId);
      nodes.push({ ...node, tempId, isPrimary: false });
    });
    const mapRef = (ref: NodeRef): NodeRef =>
      ref.kind === "temp" ? { kind: "temp", tempId: mapping.get(ref.tempId) ?? ref.tempId } : ref;
    for (const edge of draft.proposedEdges) edges.push({ ...edge, fromRef: mapRef(edge.fromRef), toRef: mapRef(edge.toRef) });
  });
  const first = nodes.findIndex((n) => !n.matchedExistingNodeId);
  if (first >= 0) nodes[first] = { ...nodes[first], isPrimary: true };
  return { proposedNodes: nodes, proposedEdges: edges };
}

function sumUsage(rounds: readonly RoundTiming[]): TokenUsage | null {
  const reported = rounds.filter((r) => r.tokenUsage);
  if (reported.length === 0) return null;
  const usage: TokenUsage = { inputTokens: 0, outputTokens: 0, totalTokens: 0 };
  let cost: number | undefined;
  for (const { tokenUsage: u } of reported) {
    usage.inputTokens += u!.inputTokens;
    usage.outputTokens += u!.outputTokens;
    usage.totalTokens += u!.totalTokens;
    if (typeof u!.costUsd === "number") cost = (cost ?? 0) + u!.costUsd;
  }
  return cost === undefined ? usage : { ...usage, costUsd: cost };
}

export function mergeTimings(all: readonly Timings[]): Timings {
  const sum = (pick: (t: Timings) => number) => all.reduce((n, t) => n + pick(t), 0);
  const measured = (pick: (t: Timings) => number | null) => {
    const values = all.map(pick).filter((v): v is number => v !== null);
    return values.length === 0 ? null : values.reduce((a, b) => a + b, 0);
  };
  const rounds = all.flatMap((t) => t.llmRounds).map((r, round) => ({ ...r, round }));
  return {
    totalMs: sum((t) => t.totalMs),
    phases: {
      pullPoolsMs: sum((t) => t.phases.pullPoolsMs),
      loadEmbeddingsMs: sum((t) => t.phases.loadEmbeddingsMs),
      preRetrievalEmbedMs: measured((t) => t.phases.preRetrievalEmbedMs),
      candidateHydrationMs: measured((t) => t.phases.candidateHydrationMs),
      llmLoopTotalMs: sum((t) => t.phases.llmLoopTotalMs),
      validateMs: sum((t) => t.phases.validateMs),
    },
    llmRounds: rounds,
    tokenUsage: sumUsage(rounds),
  };
}

export interface FolderImportDeps {
  classifyCapture: QueuePipelines["classifyCapture"];
  createBookmark: (path: string) => Promise<string>;
}

/**
 * Classifies the files one after the other. Only a missing slot or a failing bookmark fails
 * the whole import; any other failure leaves that file a plain file memo.
 */
export async function classifyFolderFiles(
  files: readonly QueueFile[],
  onProgress: ((processed: number, total: number) => void) | undefined,
  signal: AbortSignal | undefined,
  deps: FolderImportDeps,
): Promise<FolderClassification> {
  const total = files.length;
  const drafts: DraftClassification[] = [];
  const timings: Timings[] = [];
  let classifierModelId = "";
  for (let index = 0; index < total; index++) {
    onProgress?.(index, total);
    const file = files[index];
    const bookmark = await deps.createBookmark(file.path);
    let classified: DraftClassification | null = null;
    try {
      const result = await deps.classifyCapture({
        context: fileContext(file),
        guidelines: FOLDER_IMPORT_GUIDANCE,
        memoLimit: null,
        signal,
      });
      classified = result.draft;
      timings.push(result.timings);
      classifierModelId = result.classifierModelId;
    } catch (error) {
      if (error instanceof AiSlotNotConfiguredException) throw error;
      if (signal?.aborted) throw error;
    }
    drafts.push(fileDraftOf(file, bookmark, classified));
  }
  onProgress?.(total, total);
  return { draft: mergeFileDrafts(drafts), timings: mergeTimings(timings), classifierModelId };
}

export const defaultFolderImportDeps = (classify: QueuePipelines["classifyCapture"]): FolderImportDeps => ({
  classifyCapture: classify,
  createBookmark: fileBookmarkCreate,
});
