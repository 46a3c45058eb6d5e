// Body of ai.bench.mjs (run through the interface's test runner): the vector matrix load and
// topK at 1k/10k/20k memos × 1,536/3,072 dimensions (time and memory), the re-embedding drain
// against the local fake providers answering after 200 ms, and the model's graph tools at
// 10k memos with a hub of 1,000 links. Real SQLite (better-sqlite3) behind the same query
// layer and a bridge stand-in that copies every answer through JSON, as the host's does.
// Figures only; no thresholds.

import { it } from "vitest";
import { openTestDatabase, type TestDatabase } from "../../ui/src/db/testing";
import { encodeVector, loadEmbeddingMatrix, topK } from "../../ui/src/services/nodeEmbedding.service";
import { saveSlotConfig } from "../../ui/src/services/aiSlot.service";
import { queueManyForEmbedding, waitForEmbeddingDrain } from "../../ui/src/ai/embeddings/reembedQueue";
import { inspectNode, makeSearchGraph } from "../../ui/src/services/ai/graphTools";
import { secretCommands, startFakeProviders, stopFakeProviders } from "../../ui/src/ai/testSupport";
import type { Embedder } from "../../ui/src/services/ai/types";
import { unitVector } from "../support/uiBenchSupport";

const EMBEDDER = "openai/text-embedding-3-small/v1";

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function time(runs: number, work: () => Promise<unknown> | unknown): Promise<number> {
  const samples: number[] = [];
  for (let i = 0; i < runs; i++) {
    const start = performance.now();
    await work();
    samples.push(performance.now() - start);
  }
  return median(samples);
}

const vector = unitVector;

function fillMemos(t: TestDatabase, memos: number): void {
  const insert = t.sqlite.prepare("INSERT INTO node (id, name, note, search_terms) VALUES (?, ?, ?, ?)");
  t.sqlite.transaction(() => {
    for (let i = 0; i < memos; i++)
      insert.run(`memo-${i}`, `Memo ${i}`, "A short note about the memo.", JSON.stringify([`term ${i % 500}`, "alpha"]));
  })();
}

function fillVectors(t: TestDatabase, memos: number, dims: number): void {
  const insert = t.sqlite.prepare("INSERT INTO node_embedding (node_id, embedder_id, dimensions, vector_base64) VALUES (?, ?, ?, ?)");
  t.sqlite.transaction(() => {
    for (let i = 0; i < memos; i++) insert.run(`memo-${i}`, EMBEDDER, dims, encodeVector(vector(i + 1, dims)));
  })();
}

function mib(bytes: number): string {
  return (bytes / 1024 / 1024).toFixed(1);
}

async function matrixFigures(): Promise<void> {
  console.log("vector matrix: load (SQL, bridge copy, decode) and topK(10), median ms; memory after load in MiB");
  for (const dims of [1536, 3072]) {
    for (const memos of [1_000, 10_000, 20_000]) {
      const t = await openTestDatabase();
      fillMemos(t, memos);
      fillVectors(t, memos, dims);
      const runs = memos >= 10_000 ? 3 : 7;
      global.gc?.();
      const before = process.memoryUsage();
      const m = await loadEmbeddingMatrix(EMBEDDER);
      const after = process.memoryUsage();
      const load = await time(runs, () => loadEmbeddingMatrix(EMBEDDER));
      const query = vector(7, dims);
      const search = await time(runs * 3, () => topK(m, query, 10));
      console.log(
        `memos=${memos} dims=${dims} load=${load.toFixed(1)} topK=${search.toFixed(2)} ` +
          `matrix=${mib(m.matrix.byteLength)} heap+buffers grew ${mib(after.heapUsed + after.arrayBuffers - before.heapUsed - before.arrayBuffers)}`,
      );
      await t.close();
    }
  }
}

async function drainFigures(): Promise<void> {
  const fake = await startFakeProviders({ latencyMs: 200 });
  const t = await openTestDatabase({ commands: secretCommands({ "aiProvider.openai.apiKey": "sk-bench" }).commands });
  await saveSlotConfig({ slot: "embedder", providerId: "openai", modelId: "text-embedding-3-small" });
  const memos = 40;
  fillMemos(t, memos);
  const start = performance.now();
  queueManyForEmbedding(Array.from({ length: memos }, (_, i) => `memo-${i}`));
  await waitForEmbeddingDrain(120_000);
  const ms = performance.now() - start;
  const stored = (t.sqlite.prepare("SELECT COUNT(*) AS n FROM node_embedding").get() as { n: number }).n;
  console.log(
    `re-embedding drain, fake provider answering after 200 ms: ${stored}/${memos} memos in ${ms.toFixed(0)} ms ` +
      `= ${((stored * 1000) / ms).toFixed(2)} memos/s (${(ms / stored).toFixed(0)} ms each)`,
  );
  await t.close();
  await stopFakeProviders(fake);
}

async function toolFigures(): Promise<void> {
  const memos = 10_000;
  const dims = 1536;
  const t = await openTestDatabase();
  fillMemos(t, memos);
  fillVectors(t, memos, dims);
  t.sqlite.exec("INSERT INTO edge_type (id, name, color_hex) VALUES ('about', 'about', '#6366f1')");
  const link = t.sqlite.prepare("INSERT INTO edge (id, from_node_id, to_node_id, edge_type_id) VALUES (?, ?, 'memo-0', 'about')");
  t.sqlite.transaction(() => {
    for (let i = 1; i <= 1000; i++) link.run(`edge-${i}`, `memo-${i}`);
  })();
  const embedder: Embedder = { embedderId: EMBEDDER, dimensions: dims, embed: async (texts) => texts.map((_, i) => vector(i + 99, dims)) };
  const cold = async () => makeSearchGraph({ embedder })({ query: "term 42" });
  const search = makeSearchGraph({ embedder });
  await search({ query: "warm" });
  const coldMs = await time(3, cold);
  const warmMs = await time(9, () => search({ query: "term 42" }));
  const plainMs = await time(9, () => search({ query: "Memo 9999", limit: 5 }));
  const hubMs = await time(9, () => inspectNode({ nodeId: "memo-0" }));
  const leafMs = await time(9, () => inspectNode({ nodeId: "memo-5" }));
  console.log(
    `graph tools at ${memos} memos: searchGraph first call (loads memos and matrix)=${coldMs.toFixed(1)} ` +
      `later call (20 name + 10 semantic hits)=${warmMs.toFixed(1)} limit 5=${plainMs.toFixed(1)} ` +
      `inspectNode hub of 1000 links=${hubMs.toFixed(1)} memo with one link=${leafMs.toFixed(1)} (ms, median)`,
  );
  await t.close();
}

it("AI core figures", async () => {
  await matrixFigures();
  await drainFigures();
  await toolFigures();
}, 1_200_000);
