// Body of classifier.bench.mjs (run through the interface's test runner): the wall time of one
// classification with its phases, against the fake providers answering after 200 ms, at 1k and
// 10k visible memos with 1,536-component vectors and 40 tags. The model makes one round of two
// tool calls, then answers a three-memo draft. Real SQLite (better-sqlite3) behind the same
// query layer. Figures only; no thresholds.

import { it } from "vitest";
import { openTestDatabase } from "../../ui/src/db/testing";
import { encodeVector } from "../../ui/src/services/nodeEmbedding.service";
import { saveSlotConfig } from "../../ui/src/services/aiSlot.service";
import { classifyCapture } from "../../ui/src/ai/classifier/classifier";
import { proposedNode } from "../../ui/src/ai/classifier/classifierTestSupport";
import type { CapturedContext } from "../../ui/src/services/capturedContext";
import { secretCommands, startFakeProviders, stopFakeProviders } from "../../ui/src/ai/testSupport";
import { unitVector } from "../support/uiBenchSupport";

const EMBEDDER = "openai/text-embedding-3-small/v1";
const DIMS = 1536;

const vector = (seed: number) => unitVector(seed, DIMS);

const CONTEXT: CapturedContext = {
  kind: "browser-tab",
  appName: "Chromium",
  url: "https://example.org/memo-42",
  title: "Memo 42 and friends",
  extraction: { kind: "generic", siteName: "Example", description: "A page", bodyText: "Memo 42 links to Memo 7. ".repeat(80) },
};

const node = (tempId: string, name: string, isPrimary: boolean) => proposedNode({ tempId, name, isPrimary, rationale: "Named on the page." });

it("classification figures", async () => {
  console.log("classification against the fake (200 ms per request): wall time and phases in ms");
  for (const memos of [1_000, 10_000]) {
    const t = await openTestDatabase({ commands: secretCommands({ "aiProvider.openai.apiKey": "sk-bench" }).commands });
    const insertNode = t.sqlite.prepare("INSERT INTO node (id, name, note, search_terms) VALUES (?, ?, ?, ?)");
    const insertVector = t.sqlite.prepare("INSERT INTO node_embedding (node_id, embedder_id, dimensions, vector_base64) VALUES (?, ?, ?, ?)");
    const insertTag = t.sqlite.prepare("INSERT INTO tag (id, name, color_hex) VALUES (?, ?, ?)");
    t.sqlite.transaction(() => {
      for (let i = 0; i < 40; i++) insertTag.run(`tag-${i}`, `bench tag ${i}`, "#6366f1");
      for (let i = 0; i < memos; i++) {
        insertNode.run(`memo-${i}`, `Memo ${i}`, "A short note about the memo.", JSON.stringify([`term ${i % 500}`]));
        insertVector.run(`memo-${i}`, EMBEDDER, DIMS, encodeVector(vector(i + 1)));
      }
    })();
    // Started after the synchronous fill, so no idle connection goes stale while it runs.
    const fake = await startFakeProviders({ latencyMs: 200 });
    await saveSlotConfig({ slot: "classifier", providerId: "openai", modelId: "gpt-5-mini" });
    await saveSlotConfig({ slot: "embedder", providerId: "openai", modelId: "text-embedding-3-small" });
    const draft = { proposedNodes: [node("a", "Memo 42 and friends", true), node("b", "Memo 7", false), node("c", "Friends", false)], proposedEdges: [], vocabularyGapLikely: false };
    fake.script(
      "openai",
      "chat",
      { toolCalls: [{ name: "searchGraph", input: { query: "Memo 7" } }, { name: "inspectNode", input: { nodeId: "memo-7" } }] },
      { content: JSON.stringify(draft) },
    );
    const started = performance.now();
    const result = await classifyCapture({ context: CONTEXT, guidelines: "", memoLimit: null, onActivity: () => undefined });
    const wall = performance.now() - started;
    const p = result.timings.phases;
    const f = (n: number | null) => (n === null ? "-" : n.toFixed(0));
    console.log(
      `  ${String(memos).padStart(6)} memos: wall ${f(wall)}, total ${f(result.timings.totalMs)}, pools ${f(p.pullPoolsMs)}, vectors ${f(p.loadEmbeddingsMs)}, query embed ${f(p.preRetrievalEmbedMs)}, candidates ${f(p.candidateHydrationMs)}, model loop ${f(p.llmLoopTotalMs)} (${result.timings.llmRounds.length} rounds), validate ${f(p.validateMs)}`,
    );
    await stopFakeProviders(fake);
    await t.close();
  }
});
