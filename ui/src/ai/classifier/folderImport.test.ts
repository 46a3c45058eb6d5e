// Classifying a folder's files into one draft. The host's bookmark command is a stand-in here
// (it answers a text derived from the path); the classifier is a stand-in scripted per file.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { openTestDatabase, type TestDatabase } from "../../db/testing";
import type { ClassificationResult, DraftClassification, ProposedNode, Timings } from "../../services/ai/classifierTypes";
import { AiSlotNotConfiguredException } from "../../services/ai/errors";
import { classifyFolderFiles, fileDisplayName, FOLDER_IMPORT_GUIDANCE, mergeTimings, type FolderImportDeps } from "./folderImport";
import { enqueueFolderImport, loadPersistedQueue, queueSaved, queueSnapshot, resetQueueForTests } from "../queue/queue";
import { queuePipelines } from "../queue/queuePipelines";
import type { QueueFile } from "../../services/ai/queueTypes";

const file = (name: string, ext: string | null, path = `/docs/${name}`): QueueFile => ({ path, name, ext, depth: 0 });

function node(tempId: string, over: Partial<ProposedNode> = {}): ProposedNode {
  return {
    tempId,
    isPrimary: false,
    name: `Model's ${tempId}`,
    note: "model note",
    date: null,
    dateEnd: null,
    recurrence: null,
    url: "https://model.test",
    location: null,
    searchTerms: ["model"],
    proposedTagIds: [],
    matchedExistingNodeId: null,
    rationale: "why",
    ...over,
  };
}

const timing = (ms: number, usage?: { inputTokens: number; outputTokens: number; totalTokens: number; costUsd?: number }): Timings => ({
  totalMs: ms,
  phases: { pullPoolsMs: 1, loadEmbeddingsMs: 1, preRetrievalEmbedMs: ms > 10 ? 2 : null, candidateHydrationMs: null, llmLoopTotalMs: ms, validateMs: 1 },
  llmRounds: [{ round: 0, llmCallMs: ms, toolCalls: [], ...(usage ? { tokenUsage: usage } : {}) }],
  tokenUsage: usage ?? null,
});

/** A classifier answering the scripted draft (or failure) of each file by its name. */
function scripted(answers: Record<string, DraftClassification | Error>): { deps: FolderImportDeps; calls: { guidelines: string; context: unknown }[] } {
  const calls: { guidelines: string; context: unknown }[] = [];
  return {
    calls,
    deps: {
      createBookmark: async (path) => `bm:${path}`,
      classifyCapture: async ({ context, guidelines }): Promise<ClassificationResult> => {
        calls.push({ context, guidelines });
        const name = (context as { document: { name: string } }).document.name;
        const answer = answers[name];
        if (answer instanceof Error) throw answer;
        return { draft: answer, timings: timing(20, { inputTokens: 10, outputTokens: 5, totalTokens: 15, costUsd: 0.5 }), classifierModelId: `model-${name}`, unsearchableMemoCount: 0 };
      },
    },
  };
}

describe("file names", () => {
  it.each([
    [file("Plan.PDF", "pdf"), "Plan"],
    [file(".pdf", "pdf"), ".pdf"],
    [file("README", null), "README"],
    [file("notes.tar.gz", "gz"), "notes.tar"],
    [file("photo.jpeg", "jpg"), "photo.jpeg"],
  ])("%j is named %s", (f, name) => {
    expect(fileDisplayName(f)).toBe(name);
  });
});

describe("classifyFolderFiles", () => {
  it("makes one memo per file with the model's tags, sharing a memo both files matched", async () => {
    const shared = node("x", { matchedExistingNodeId: "existing-1", name: "Budget" });
    const { deps, calls } = scripted({
      "Plan.PDF": {
        proposedNodes: [node("p", { isPrimary: true, proposedTagIds: ["tag-doc"] }), shared, node("extra")],
        proposedEdges: [
          { fromRef: { kind: "temp", tempId: "p" }, toRef: { kind: "temp", tempId: "x" }, edgeTypeId: "about", rationale: null },
          { fromRef: { kind: "temp", tempId: "p" }, toRef: { kind: "temp", tempId: "extra" }, edgeTypeId: "about", rationale: null },
          { fromRef: { kind: "temp", tempId: "p" }, toRef: { kind: "existing", nodeId: "existing-2" }, edgeTypeId: "cites", rationale: null },
        ],
        vocabularyGapLikely: true,
      },
      "Notes.md": {
        proposedNodes: [node("q", { isPrimary: true }), { ...shared, tempId: "y" }],
        proposedEdges: [{ fromRef: { kind: "temp", tempId: "q" }, toRef: { kind: "temp", tempId: "y" }, edgeTypeId: "about", rationale: null }],
      },
    });
    const progress: [number, number][] = [];
    const result = await classifyFolderFiles([file("Plan.PDF", "pdf"), file("Notes.md", "md")], (p, n) => progress.push([p, n]), undefined, deps);

    expect(progress).toEqual([[0, 2], [1, 2], [2, 2]]);
    expect(calls[0]).toEqual({
      guidelines: FOLDER_IMPORT_GUIDANCE,
      context: { kind: "app", appName: "Imported file", bundlePath: null, document: { name: "Plan.PDF", path: "/docs/Plan.PDF" } },
    });
    const nodes = result.draft.proposedNodes;
    expect(nodes.map((n) => [n.tempId, n.name, n.isPrimary])).toEqual([
      ["f0_0", "Plan", true],
      ["m0", "Budget", false],
      ["f1_0", "Notes", false],
    ]);
    // The model's own name, note and address of the file's memo are dropped.
    expect(nodes[0]).toMatchObject({
      note: null,
      url: null,
      rationale: null,
      searchTerms: ["pdf"],
      proposedTagIds: ["tag-doc"],
      fileReference: { bookmark: "bm:/docs/Plan.PDF", path: "/docs/Plan.PDF" },
    });
    expect(result.draft.proposedEdges.map((e) => [e.fromRef, e.toRef])).toEqual([
      [{ kind: "temp", tempId: "f0_0" }, { kind: "temp", tempId: "m0" }],
      [{ kind: "temp", tempId: "f0_0" }, { kind: "existing", nodeId: "existing-2" }],
      [{ kind: "temp", tempId: "f1_0" }, { kind: "temp", tempId: "m0" }],
    ]);
    expect(result.draft).not.toHaveProperty("vocabularyGapLikely");
    expect(result.classifierModelId).toBe("model-Notes.md");
    expect(result.timings.llmRounds.map((r) => r.round)).toEqual([0, 1]);
    expect(result.timings.tokenUsage).toEqual({ inputTokens: 20, outputTokens: 10, totalTokens: 30, costUsd: 1 });
  });

  it("gives a plain file memo when the model matched the file to an existing memo, or failed", async () => {
    const { deps } = scripted({
      "a.txt": { proposedNodes: [node("p", { isPrimary: true, matchedExistingNodeId: "e1", proposedTagIds: ["t"] })], proposedEdges: [] },
      "b.txt": new Error("503 Service unavailable"),
    });
    const result = await classifyFolderFiles([file("a.txt", "txt"), file("b.txt", "txt")], undefined, undefined, deps);
    expect(result.draft.proposedNodes.map((n) => [n.tempId, n.name, n.proposedTagIds, n.isPrimary])).toEqual([
      ["f0_0", "a", [], true],
      ["f1_0", "b", [], false],
    ]);
    expect(result.draft.proposedEdges).toEqual([]);
    expect(result.timings.llmRounds).toHaveLength(1);
  });

  it("fails the whole import on a missing slot or a failing bookmark", async () => {
    const missing = scripted({ "a.txt": new AiSlotNotConfiguredException("classifier", "apiKey") });
    await expect(classifyFolderFiles([file("a.txt", "txt"), file("b.txt", "txt")], undefined, undefined, missing.deps)).rejects.toBeInstanceOf(
      AiSlotNotConfiguredException,
    );
    expect(missing.calls).toHaveLength(1);
    const noBookmark = scripted({});
    noBookmark.deps.createBookmark = async () => {
      throw new Error("File command failed (bookmark_failed): gone");
    };
    await expect(classifyFolderFiles([file("a.txt", "txt")], undefined, undefined, noBookmark.deps)).rejects.toThrow("bookmark_failed");
  });

  it("sums the phases over the files and keeps the unmeasured ones null", () => {
    const merged = mergeTimings([timing(5), timing(30)]);
    expect(merged.totalMs).toBe(35);
    expect(merged.phases.preRetrievalEmbedMs).toBe(2);
    expect(merged.phases.candidateHydrationMs).toBeNull();
    expect(merged.tokenUsage).toBeNull();
  });
});

describe("as a queue item", () => {
  let t: TestDatabase;
  beforeEach(async () => {
    t = await openTestDatabase({ commands: { "plugin:notification|is_permission_granted": () => false, "plugin:notification|request_permission": () => "denied" } });
    vi.spyOn(console, "error").mockImplementation(() => undefined);
  });
  afterEach(async () => {
    await resetQueueForTests();
    queuePipelines.set(null);
    vi.restoreAllMocks();
    await t.close();
  });

  it("is labelled by its file count, shows its progress, and fails at the first file without a key", async () => {
    const seen: string[] = [];
    queuePipelines.set({
      classifyFolderFiles: (files, onProgress, signal) =>
        classifyFolderFiles(files, (p, n) => {
          onProgress?.(p, n);
          const item = queueSnapshot()[0];
          if (item.kind === "folder-import") seen.push(`${item.progress.processed}/${item.progress.total}`);
        }, signal, {
          createBookmark: async (path) => `bm:${path}`,
          classifyCapture: async () => {
            throw new AiSlotNotConfiguredException("classifier", "apiKey");
          },
        }),
    });
    await loadPersistedQueue();
    enqueueFolderImport([file("a.txt", "txt"), file("b.txt", "txt")]);
    expect(queueSnapshot()[0].label).toBe("Folder import · 2 files");
    await new Promise((r) => setTimeout(r, 0));
    await queueSaved();
    expect(seen).toEqual(["0/2"]);
    expect(queueSnapshot()[0]).toMatchObject({ status: "error", title: "Missing API key for the classifier" });
    enqueueFolderImport([file("a.txt", "txt")]);
    expect(queueSnapshot()[0].label).toBe("Folder import · 1 file");
  });
});
