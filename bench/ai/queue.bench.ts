// Body of queue.bench.mjs (run through the interface's test runner). Real SQLite
// (better-sqlite3) behind the same query layer and a bridge stand-in that copies every answer
// through JSON, as the host's does. Figures only; no thresholds.

import { it } from "vitest";
import { openTestDatabase, type TestDatabase } from "../../ui/src/db/testing";
import { saveSlotConfig } from "../../ui/src/services/aiSlot.service";
import { encodeVector, normalizeVector } from "../../ui/src/services/nodeEmbedding.service";
import { fakeEmbedding } from "../../tools/fake-ai/server.mjs";
import type { DraftClassification } from "../../ui/src/services/ai/classifierTypes";
import {
  discardItem,
  enqueueAgentDraft,
  enqueueClassification,
  loadPersistedQueue,
  queueSaved,
  queueSnapshot,
  resetQueueForTests,
} from "../../ui/src/ai/queue/queue";
import { queuePipelines } from "../../ui/src/ai/queue/queuePipelines";
import { installQueuePipelines } from "../../ui/src/ai/queue/queuePipelinesReal";
import { resetEmbeddingQueueForTests } from "../../ui/src/ai/embeddings/reembedQueue";
import { secretCommands } from "../../ui/src/ai/testSupport";
import { setProviderAddressesForTests } from "../../ui/src/ai/providers/endpoints";
import { Worker } from "node:worker_threads";

/** The fake providers on their own thread (see fake-ai-worker.mjs). */
async function fakeOnThread(latencyMs: number) {
  const worker = new Worker(new URL("./fake-ai-worker.mjs", import.meta.url), { workerData: { latencyMs } });
  const ready = await new Promise<{ addresses: Record<string, string> }>((resolve) =>
    worker.once("message", (m) => resolve(m as { addresses: Record<string, string> })),
  );
  setProviderAddressesForTests(ready.addresses);
  return {
    script: (provider: string, kind: string, ...steps: unknown[]) => worker.postMessage({ type: "script", provider, kind, steps }),
    reset: () => worker.postMessage({ type: "reset" }),
    async close() {
      worker.postMessage({ type: "close" });
      await new Promise((resolve) => worker.once("message", resolve));
      await worker.terminate();
      setProviderAddressesForTests({});
    },
  };
}

const EMBEDDER = "openai/text-embedding-3-small/v1";

const memo = (tempId: string, name: string, isPrimary: boolean) => ({
  tempId,
  isPrimary,
  name,
  note: "A note of a few sentences, as a classifier writes them for a memo it proposes. ".repeat(4),
  date: null,
  dateEnd: null,
  recurrence: null,
  url: "https://example.org/page",
  location: null,
  searchTerms: ["alpha", "beta"],
  proposedTagIds: [],
  matchedExistingNodeId: null,
  proposedUpdates: null,
  rationale: "Because the capture names it.",
});

const DRAFT: DraftClassification = {
  proposedNodes: [memo("p", "Primary", true), ...Array.from({ length: 5 }, (_, i) => memo(`m${i}`, `Memo ${i}`, false))],
  proposedEdges: [],
  vocabularyGapLikely: false,
};

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

/** Counts the queue's saves (transactions) and the rows they write, and times each. */
function watchSaves(t: TestDatabase) {
  const figures = { saves: 0, rows: 0, ms: [] as number[] };
  let started = 0;
  const invoke = t.bridge.invoke.bind(t.bridge);
  t.bridge.invoke = async (cmd, args) => {
    const query = String(args?.query ?? "");
    if (cmd === "plugin:sql|execute" && /^BEGIN/i.test(query)) started = performance.now();
    const answer = await invoke(cmd, args);
    if (cmd === "plugin:sql|execute" && /insert into "draft_queue"/i.test(query)) figures.rows += (args!.values as unknown[]).length / 4;
    if (cmd === "plugin:sql|execute" && /^COMMIT/i.test(query)) {
      figures.saves++;
      figures.ms.push(performance.now() - started);
    }
    return answer;
  };
  return figures;
}

async function saveFigures(): Promise<void> {
  console.log("queue saves while one classification runs (6 progress lines, then its draft), with N finished drafts queued");
  console.log("  items | saves | rows written | median save ms | max save ms");
  for (const n of process.env.QUEUE_BENCH_SKIP_SAVES ? [] : [10, 100, 500, 2_000]) {
    await resetQueueForTests();
    const t = await openTestDatabase({ commands: { "plugin:notification|is_permission_granted": () => false, "plugin:notification|request_permission": () => "denied" } });
    await loadPersistedQueue();
    for (let i = 0; i < n - 1; i++) enqueueAgentDraft({ agentName: `Agent ${i}`, sourceNote: null, draft: DRAFT });
    await queueSaved();
    const figures = watchSaves(t);
    queuePipelines.set({
      classifyCapture: async ({ onActivity }) => {
        for (let i = 0; i < 6; i++) {
          onActivity?.(`Drafting memo “Memo ${i}”`);
          await new Promise((r) => setTimeout(r, 5));
        }
        return { draft: DRAFT, timings: null as never, classifierModelId: "m", unsearchableMemoCount: 0 };
      },
    });
    enqueueClassification({ context: { kind: "self", appName: "Bench" }, guidelines: "", memoLimit: null });
    while (queueSnapshot()[0].status !== "success") await new Promise((r) => setTimeout(r, 5));
    await queueSaved();
    console.log(
      `  ${String(n).padStart(5)} | ${String(figures.saves).padStart(5)} | ${String(figures.rows).padStart(12)} | ${median(figures.ms).toFixed(2).padStart(14)} | ${Math.max(...figures.ms).toFixed(2).padStart(11)}`,
    );
    queuePipelines.set(null);
    await resetQueueForTests();
    await t.close();
  }
}

async function classificationFigures(): Promise<void> {
  const fake = await fakeOnThread(200);
  console.log("one classification through the queue against the fake providers answering after 200 ms (one tool round, then the draft)");
  // A failed run is counted, not timed. Node's fetch does not retry a request on a kept-alive
  // socket that the fake closed while the run was loading vectors (its keep-alive is 5 s).
  console.log("  memos | wall ms (median of ok runs) | load vectors ms | model loop ms | failed runs");
  for (const memos of [1_000, 10_000]) {
    const t = await openTestDatabase({
      commands: {
        ...secretCommands({ "aiProvider.openai.apiKey": "sk-bench" }).commands,
        "plugin:notification|is_permission_granted": () => false,
        "plugin:notification|request_permission": () => "denied",
        file_bookmark_create: () => "bm",
      },
    });
    await saveSlotConfig({ slot: "classifier", providerId: "openai", modelId: "gpt-5-mini" });
    await saveSlotConfig({ slot: "embedder", providerId: "openai", modelId: "text-embedding-3-small" });
    const insert = t.sqlite.prepare("INSERT INTO node (id, name, note, search_terms) VALUES (?, ?, ?, ?)");
    const vec = t.sqlite.prepare("INSERT INTO node_embedding (node_id, embedder_id, dimensions, vector_base64) VALUES (?, ?, 1536, ?)");
    t.sqlite.transaction(() => {
      for (let i = 0; i < memos; i++) {
        insert.run(`memo-${i}`, `Memo ${i}`, "A short note about the memo.", JSON.stringify(["alpha"]));
        vec.run(`memo-${i}`, EMBEDDER, encodeVector(normalizeVector(Float32Array.from(fakeEmbedding(`Memo ${i}`, 1536)))));
      }
    })();
    installQueuePipelines();
    await loadPersistedQueue();
    const samples: number[] = [];
    const loads: number[] = [];
    const loops: number[] = [];
    let failed = 0;
    for (let run = 0; run < 5; run++) {
      fake.script(
        "openai",
        "chat",
        { toolCalls: [{ name: "searchGraph", input: { query: "Memo 42" } }] },
        { content: JSON.stringify({ proposedNodes: [memo("p", `Capture ${run}`, true)], proposedEdges: [], vocabularyGapLikely: false }) },
      );
      const start = performance.now();
      enqueueClassification({
        context: { kind: "browser-tab", appName: "Chromium", url: `https://example.org/${run}`, title: "Memo 42 and friends", extraction: { kind: "generic" } },
        guidelines: "",
        memoLimit: null,
      });
      while (!["success", "error"].includes(queueSnapshot()[0].status)) await new Promise((r) => setTimeout(r, 2));
      const wall = performance.now() - start;
      const done = queueSnapshot()[0];
      if (done.kind === "classifier" && done.status === "success" && done.timings) {
        samples.push(wall);
        loads.push(done.timings.phases.loadEmbeddingsMs);
        loops.push(done.timings.phases.llmLoopTotalMs);
      } else {
        failed++;
        fake.reset();
      }
    }
    const m = (v: number[]) => (v.length ? median(v).toFixed(0) : "-");
    console.log(`  ${String(memos).padStart(5)} | ${m(samples).padStart(32)} | ${m(loads).padStart(15)} | ${m(loops).padStart(13)} | ${failed}`);
    await resetQueueForTests();
    await resetEmbeddingQueueForTests();
    queuePipelines.set(null);
    fake.reset();
    await t.close();
  }
  await fake.close();
}

/** The save of one discard and of one new draft, with N drafts queued: what a change costs. */
async function changeFigures(): Promise<void> {
  console.log("the save of one change with N drafts queued (5 of each; the save's transaction and the change's own publish)");
  console.log("  items | discard: median save ms | rows written | add: median save ms | rows written | median publish ms");
  for (const n of process.env.QUEUE_BENCH_SKIP_SAVES ? [] : [100, 2_000]) {
    await resetQueueForTests();
    const t = await openTestDatabase({ commands: { send_app_notification: () => null, "plugin:notification|is_permission_granted": () => false, "plugin:notification|request_permission": () => "denied" } });
    await loadPersistedQueue();
    for (let i = 0; i < n; i++) enqueueAgentDraft({ agentName: `Agent ${i}`, sourceNote: null, draft: DRAFT });
    await queueSaved();
    const publishes: number[] = [];
    const discards = watchSaves(t);
    for (let k = 0; k < 5; k++) {
      const start = performance.now();
      discardItem(queueSnapshot()[queueSnapshot().length - 1 - k * 7].id);
      publishes.push(performance.now() - start);
      await queueSaved();
    }
    const discarded = { ms: median(discards.ms), rows: discards.rows };
    const adds = watchSaves(t);
    for (let k = 0; k < 5; k++) {
      const start = performance.now();
      enqueueAgentDraft({ agentName: "Late", sourceNote: null, draft: DRAFT });
      publishes.push(performance.now() - start);
      await queueSaved();
    }
    console.log(
      `  ${String(n).padStart(5)} | ${discarded.ms.toFixed(2).padStart(23)} | ${String(discarded.rows).padStart(12)} | ${median(adds.ms).toFixed(2).padStart(18)} | ${String(adds.rows).padStart(12)} | ${median(publishes).toFixed(2).padStart(17)}`,
    );
    await resetQueueForTests();
    await t.close();
  }
}

it("queue", async () => {
  await saveFigures();
  await changeFigures();
  await classificationFigures();
});
