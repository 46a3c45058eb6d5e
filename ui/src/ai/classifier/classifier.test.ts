// The classifier against the fake providers on a real migrated database: retrieval, prompts
// (kept as golden files), the tool loop, progress lines, validation and the memo limit.

import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { FakeAi } from "../../../../tools/fake-ai/server.mjs";
import { fakeEmbedding } from "../../../../tools/fake-ai/server.mjs";
import type { CapturedContext } from "../../services/capturedContext";
import { openTestDatabase, type TestDatabase } from "../../db/testing";
import { saveSlotConfig } from "../../services/aiSlot.service";
import { createNode, type NodeRecord } from "../../services/node.service";
import { normalizeVector, storeEmbedding } from "../../services/nodeEmbedding.service";
import { createTag } from "../../services/tag.service";
import { applyMemoLimit, classifyCapture, draftingReporter } from "./classifier";
import { classifierSystemPrompt, classifierUserPrompt } from "./classifierPrompts";
import { contextSummary } from "./classifierSummary";
import type { DraftClassification } from "../../services/ai/classifierTypes";
import { proposedNode as memo } from "./classifierTestSupport";
import { describeAiError } from "../describe";
import { AiProviderException, AiSchemaException, AiSlotNotConfiguredException, AiVocabularyException } from "../../services/ai/errors";
import { resetEmbeddingQueueForTests } from "../embeddings/reembedQueue";
import { secretCommands, startFakeProviders, stopFakeProviders } from "../testSupport";

const EMBEDDER_ID = "openai/text-embedding-3-small/v1";
const DIMS = 1536;

let fake: FakeAi;
let t: TestDatabase;

beforeAll(async () => {
  fake = await startFakeProviders();
});
afterAll(() => stopFakeProviders(fake));
beforeEach(async () => {
  t = await openTestDatabase({ commands: secretCommands({ "aiProvider.openai.apiKey": "sk-test" }).commands });
  vi.spyOn(console, "info").mockImplementation(() => undefined);
});
afterEach(async () => {
  await resetEmbeddingQueueForTests();
  fake.reset();
  vi.restoreAllMocks();
  await t.close();
});

async function configureSlots() {
  await saveSlotConfig({ slot: "classifier", providerId: "openai", modelId: "gpt-5-mini" });
  await saveSlotConfig({ slot: "embedder", providerId: "openai", modelId: "text-embedding-3-small" });
}

/** A stored vector equal to the fake's vector of the text: that memo scores 1 for the query. */
async function embedAs(memo: NodeRecord, text: string) {
  await storeEmbedding({ nodeId: memo.id, embedderId: EMBEDDER_ID, vector: normalizeVector(Float32Array.from(fakeEmbedding(text, DIMS))) });
}

function emptyWorkspace() {
  for (const table of ["implied_tag", "node_tag", "edge", "tag", "edge_type"]) t.sqlite.prepare(`DELETE FROM ${table}`).run();
}

const TAB: CapturedContext = {
  kind: "browser-tab",
  appName: "Chromium",
  url: "https://example.org/espresso",
  title: "How to pull an espresso",
  extraction: { kind: "generic", siteName: "Example", description: "A guide", bodyText: "Grind, tamp, pull." },
};

function chatBodies() {
  return fake.requests.filter((r) => r.kind === "chat").map((r) => r.body);
}

function userPromptOf(body: { messages: { role: string; content: string }[] }): string {
  return body.messages.find((m) => m.role === "user")!.content;
}

describe("classifyCapture", () => {
  it("needs the classifier slot before the embedder's", async () => {
    const error = await classifyCapture({ context: TAB, guidelines: "", memoLimit: null }).catch((e) => e);
    expect(error).toBeInstanceOf(AiSlotNotConfiguredException);
    expect(error.slot).toBe("classifier");
    expect(fake.requests).toEqual([]);
  });

  it("runs the tool loop, reports progress, and answers the validated draft with its timings", async () => {
    await configureSlots();
    const place = await createTag({ name: "Place", colorHex: "#6366f1" });
    const cafe = await createNode({ name: "Café Nero" });
    await embedAs(cafe, contextSummary(TAB));
    const hidden = await createNode({ name: "Secret" });
    t.sqlite.prepare("UPDATE node SET hidden = 1 WHERE id = ?").run(hidden.id);
    await embedAs(hidden, contextSummary(TAB));
    const relatedType = t.sqlite.prepare("SELECT id FROM edge_type ORDER BY name LIMIT 1").get() as { id: string };

    const answer: DraftClassification = {
      proposedNodes: [
        memo({ tempId: "a", isPrimary: true, name: "Espresso", proposedTagIds: [place.id], confidence: 0.9 } as never),
        memo({ tempId: "b", name: "Tamping" }),
      ],
      proposedEdges: [
        { fromRef: { kind: "temp", tempId: "a" }, toRef: { kind: "existing", nodeId: cafe.id }, edgeTypeId: relatedType.id, rationale: null },
      ],
      vocabularyGapLikely: false,
    };
    fake.script(
      "openai",
      "chat",
      { toolCalls: [{ name: "searchGraph", input: { query: "espresso" } }, { name: "inspectNode", input: { nodeId: cafe.id } }] },
      { content: JSON.stringify(answer) },
    );

    const activity: string[] = [];
    const result = await classifyCapture({ context: TAB, guidelines: "", memoLimit: null, onActivity: (line) => activity.push(line) });

    expect(result.classifierModelId).toBe("gpt-5-mini");
    expect(result.unsearchableMemoCount).toBe(0);
    expect(result.draft.proposedNodes.map((m) => m.name)).toEqual(["Espresso", "Tamping"]);
    expect(result.draft.proposedNodes[0]).not.toHaveProperty("confidence");
    expect(activity).toEqual([
      "Searching your graph for “espresso”",
      "Reading “Café Nero”",
      "Drafting memo “Espresso”",
      "Drafting memo “Tamping”",
    ]);

    // The query embedding comes first, then the tool's own; the hidden memo is no candidate.
    const prompt = userPromptOf(chatBodies()[0]);
    expect(prompt).toContain(`- nodeId: ${cafe.id} | name: Café Nero | score: 1.000`);
    expect(prompt).not.toContain("Secret");
    expect(fake.requests.filter((r) => r.kind === "embeddings").map((r) => r.body.input)).toEqual([
      [contextSummary(TAB)],
      ["espresso"],
    ]);

    const { timings } = result;
    expect(timings.phases.preRetrievalEmbedMs).not.toBeNull();
    expect(timings.phases.candidateHydrationMs).not.toBeNull();
    // The round's two calls run at the same time: either may end first.
    expect(timings.llmRounds.map((r) => [r.round, r.toolCalls.map((c) => c.name).sort()])).toEqual([
      [0, ["inspectNode", "searchGraph"]],
      [1, []],
    ]);
    expect(timings.tokenUsage).toEqual({ inputTokens: 240, outputTokens: 60, totalTokens: 300 });
    expect(timings.totalMs).toBeGreaterThanOrEqual(timings.phases.llmLoopTotalMs);
  });

  it("for a capture of the app itself asks for no embedding and says the candidates are empty", async () => {
    await configureSlots();
    await embedAs(await createNode({ name: "Anything" }), "x");
    emptyWorkspace();
    fake.script("openai", "chat", { content: JSON.stringify({ proposedNodes: [memo({ isPrimary: true })], proposedEdges: [], vocabularyGapLikely: true }) });

    const result = await classifyCapture({ context: { kind: "self", appName: "Quenlow" }, guidelines: "file under work", memoLimit: null });

    expect(fake.requests.filter((r) => r.kind === "embeddings")).toEqual([]);
    expect(result.timings.phases.preRetrievalEmbedMs).toBeNull();
    expect(result.timings.phases.candidateHydrationMs).toBeNull();
    const prompt = userPromptOf(chatBodies()[0]);
    expect(prompt).toContain("(no candidate nodes - the graph is empty for this embedder, or pre-retrieval returned nothing)");
    expect(prompt).toContain("# Tag pool (closed)\n(no tags defined yet)\n");
    expect(prompt).toContain("# Edge type pool (closed)\n(no edge types defined yet)\n");
  });

  it("rejects an answer matching a hidden memo, and wraps a provider failure", async () => {
    await configureSlots();
    const hidden = await createNode({ name: "Secret" });
    t.sqlite.prepare("UPDATE node SET hidden = 1 WHERE id = ?").run(hidden.id);
    fake.script("openai", "chat", {
      content: JSON.stringify({ proposedNodes: [memo({ isPrimary: true, matchedExistingNodeId: hidden.id })], proposedEdges: [], vocabularyGapLikely: false }),
    });
    const rejected = await classifyCapture({ context: TAB, guidelines: "", memoLimit: null }).catch((e) => e);
    expect(rejected).toBeInstanceOf(AiVocabularyException);
    expect(rejected.violations).toEqual([{ kind: "unknownNodeId", nodeId: hidden.id }]);

    fake.script("openai", "chat", { status: 401 });
    const failed = await classifyCapture({ context: TAB, guidelines: "", memoLimit: null }).catch((e) => e);
    expect(failed).toBeInstanceOf(AiProviderException);
    expect(failed.message).toBe("LLM provider failed during classification");
    expect(failed.detail).toMatchObject({ slot: "classifier", providerId: "openai", modelId: "gpt-5-mini" });
  });

  it.each([
    ["too many memos", 3_000, "", "The model proposed 3000 memos; a draft holds at most 200"],
    ["too many bytes", 3, "x".repeat(1_100_000), "The model's answer is too large (1.1 MB; at most 1 MB)"],
  ])("refuses an answer with %s as an unexpected response", async (_case, count, note, message) => {
    await configureSlots();
    const memos = Array.from({ length: count }, (_, i) => memo({ tempId: `m${i}`, name: `Memo ${i}`, isPrimary: i === 0, note: i === 0 ? note : null }));
    fake.script("openai", "chat", { content: JSON.stringify({ proposedNodes: memos, proposedEdges: [], vocabularyGapLikely: false }) });
    const error = await classifyCapture({ context: TAB, guidelines: "", memoLimit: 3 }).catch((e) => e);
    expect(error).toBeInstanceOf(AiSchemaException);
    expect(error.message).toBe(message);
    expect(describeAiError(error)).toMatchObject({ title: "Unexpected response from the model", detail: message });
  });

  it("ends the run when the model calls a tool it does not have", async () => {
    await configureSlots();
    fake.script("openai", "chat", { toolCalls: [{ name: "createNode", input: {} }] });
    const error = await classifyCapture({ context: TAB, guidelines: "", memoLimit: null }).catch((e) => e);
    expect(error).toBeInstanceOf(AiProviderException);
    expect(error.detail.providerError).toBe("Unknown tool: createNode");
  });
});

describe("prompts", () => {
  it("system prompt", async () => {
    await expect(classifierSystemPrompt()).toMatchFileSnapshot("./golden/classifier-system.txt");
  });

  it("user prompt with guidance, a limit of one, candidates and a refinement", async () => {
    const tags = [
      { id: "t-person", name: "person", description: "A human being", colorHex: "#000", createdAt: new Date(), updatedAt: new Date() },
      { id: "t-chef", name: "chef", description: null, colorHex: "#000", createdAt: new Date(), updatedAt: new Date() },
    ];
    const edgeTypes = [{ id: "e-made", name: "made by", description: "creator", colorHex: "#000", createdAt: new Date(), updatedAt: new Date() }];
    const prompt = classifierUserPrompt({
      context: { kind: "self", appName: "Quenlow" },
      guidelines: "  Only the recipe.  ",
      tags: tags as never,
      edgeTypes: edgeTypes as never,
      impliedEdges: [
        { tagId: "t-chef", impliedId: "t-person" },
        { tagId: "t-chef", impliedId: "t-gone" },
      ],
      candidateNodes: [
        { nodeId: "n1", name: "Long note", note: "x".repeat(300), score: 0.87654, tagIds: ["t-chef"], tagNames: ["chef"] },
        { nodeId: "n2", name: "Bare", note: null, score: null, tagIds: [], tagNames: [] },
      ],
      memoLimit: 1,
      refinement: {
        note: "  ",
        priorDraft: {
          proposedNodes: [
            memo({ tempId: "a", isPrimary: true, name: "Pasta", proposedTagIds: ["t-chef", "new-tag"], searchTerms: ["noodles"], note: "y".repeat(250) }),
            memo({ tempId: "b", name: "Rome", matchedExistingNodeId: "n9" }),
          ],
          proposedEdges: [
            { fromRef: { kind: "temp", tempId: "a" }, toRef: { kind: "temp", tempId: "b" }, edgeTypeId: "e-made", rationale: null },
            { fromRef: { kind: "temp", tempId: "zz" }, toRef: { kind: "existing", nodeId: "n1" }, edgeTypeId: "e-made", rationale: null },
          ],
        },
      },
    });
    expect(prompt).toContain(`note: ${"x".repeat(239)}…\n`);
    expect(prompt).toContain("The user wants at most 1 memo from this capture.");
    expect(prompt).toContain("(no specific note - reconsider the draft and improve it.)");
    await expect(prompt).toMatchFileSnapshot("./golden/classifier-user-refinement.txt");
  });
});

describe("applyMemoLimit", () => {
  const A = memo({ tempId: "A", name: "A" });
  const B = memo({ tempId: "B", name: "B" });
  const P = memo({ tempId: "P", name: "P", isPrimary: true });
  const C = memo({ tempId: "C", name: "C" });
  const link = (from: string, to: string | { existing: string }) => ({
    fromRef: { kind: "temp" as const, tempId: from },
    toRef: typeof to === "string" ? { kind: "temp" as const, tempId: to } : { kind: "existing" as const, nodeId: to.existing },
    edgeTypeId: "e",
    rationale: null,
  });
  const draft: DraftClassification = {
    proposedNodes: [A, B, P, C],
    proposedEdges: [link("P", "A"), link("A", "B"), link("C", { existing: "n1" }), link("P", { existing: "n1" })],
    vocabularyGapLikely: true,
  };

  it.each([
    { limit: null, names: ["A", "B", "P", "C"], links: 4 },
    { limit: 4, names: ["A", "B", "P", "C"], links: 4 },
    { limit: 2, names: ["P", "A"], links: 2 },
    { limit: 3, names: ["A", "B", "P"], links: 3 },
    { limit: 1, names: ["P"], links: 1 },
  ])("limit $limit", ({ limit, names, links }) => {
    const out = applyMemoLimit(draft, limit);
    expect(out.proposedNodes.map((m) => m.name)).toEqual(names);
    expect(out.proposedEdges).toHaveLength(links);
    expect(out.vocabularyGapLikely).toBe(true);
  });

  it("keeps the links among kept memos and to existing memos", () => {
    expect(applyMemoLimit(draft, 2).proposedEdges).toEqual([link("P", "A"), link("P", { existing: "n1" })]);
  });
});

describe("drafting lines while the answer streams", () => {
  const answer = String.raw`{"proposedNodes":[{"name":"Caf\u00e9 \"Nero\""},{"name":"Second"},{"name":"Third"}],"location":{"label":"x","name":3}}`;

  it.each([1, 3, 7, answer.length])("in pieces of %i characters gives the lines of one whole-text scan", (size) => {
    const lines: string[] = [];
    const report = draftingReporter((line) => lines.push(line));
    for (let end = size; end < answer.length + size; end += size) report(answer.slice(0, Math.min(end, answer.length)));
    expect(lines).toEqual(["Drafting memo “Café \"Nero\"”", "Drafting memo “Second”", "Drafting memo “Third”"]);
  });

  it("does not report again what an attempt again streams a second time", () => {
    const lines: string[] = [];
    const report = draftingReporter((line) => lines.push(line));
    report('{"proposedNodes":[{"name":"One"}');
    report('{"pro');
    report('{"proposedNodes":[{"name":"One"},{"name":"Two"}');
    expect(lines).toEqual(["Drafting memo “One”", "Drafting memo “Two”"]);
  });
});

describe("contextSummary", () => {
  const long = "z".repeat(2500);
  it.each<[string, CapturedContext, string]>([
    ["self", { kind: "self", appName: "Quenlow" }, ""],
    ["error", { kind: "error", message: "boom" }, "Capture error: boom"],
    [
      "app with a document",
      {
        kind: "app",
        appName: "Evince",
        bundlePath: null,
        bundleId: null,
        windowTitle: "plan.pdf",
        selectedText: "",
        document: { name: "plan.pdf", path: "/home/u/plan.pdf" },
        pdfText: long,
      },
      `App: Evince\nWindow: plan.pdf\nDocument: plan.pdf\nPath: /home/u/plan.pdf\nDocument text: ${"z".repeat(1999)}…`,
    ],
    [
      "now playing",
      { kind: "now-playing", appName: "Spotify", source: "spotify", playerState: "playing", track: { name: "So What", artist: "Miles Davis", releaseYear: 1959 } },
      "App: Spotify\nTrack: So What\nArtist: Miles Davis\nYear: 1959",
    ],
    [
      "note",
      { kind: "note", appName: "Notes", title: "Ideas", body: long, folder: "Work", modifiedAt: null, tags: ["a", "b"], locked: false },
      `App: Notes\nNote: Ideas\nFolder: Work\nTags: a, b\nNote text: ${long}`,
    ],
    [
      "youtube watch with channels",
      {
        kind: "browser-tab",
        appName: "Chromium",
        url: "https://youtube.com/watch?v=1",
        title: "Video",
        extraction: { kind: "youtube", pageKind: "watch", channels: [{ name: "Kurz", handle: "kurz" }, { name: "" }], channel: "ignored" },
      },
      "App: Chromium\nTitle: Video\nURL: https://youtube.com/watch?v=1\nChannel: Kurz (@kurz)",
    ],
    [
      "amazon product",
      {
        kind: "browser-tab",
        appName: "Chromium",
        url: null,
        title: null,
        extraction: { kind: "amazon", pageKind: "product", title: "Kettle", price: 30, rating: 4.5, ratingCount: 12, asin: "B0" },
      },
      "App: Chromium\nTitle: Kettle\nPrice: 30\nRating: 4.5 (12 ratings)\nASIN: B0",
    ],
    [
      "github issue and a failed extraction",
      {
        kind: "browser-tab",
        appName: "Chromium",
        url: null,
        title: "T",
        extraction: { kind: "github", pageKind: "issue", repoFullName: "a/b", number: 7, labels: ["bug"], assignees: [] },
      },
      "App: Chromium\nTitle: T\nRepo: a/b\nNumber: #7\nLabels: bug",
    ],
    ["failed extraction", { kind: "browser-tab", appName: "Chromium", url: null, title: "T", extraction: { kind: "failed" } }, "App: Chromium\nTitle: T"],
  ])("%s", (_name, context, expected) => {
    expect(contextSummary(context)).toBe(expected);
  });
});
