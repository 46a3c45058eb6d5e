// Page side of gtk_bridge_bench: the interface's own call path (ui/src/ipc, the SQL wrappers,
// the query layer and the embedding service) timed from inside the desktop web view. The
// host tells the page what to ask for (bench_setup) and prints what it reports (bench_report).

import { invoke } from "../../ui/src/ipc";
import { loadDatabase, selectSql } from "../../ui/src/host/sql";
import { getDbConnectionString } from "../../ui/src/host/workspace";
import { openDatabase } from "../../ui/src/db/database";
import { loadEmbeddingMatrix } from "../../ui/src/services/nodeEmbedding.service";
import { decodeMemoListing, readMemoListing } from "../../ui/src/services/node/listing";

interface Setup {
  calls: number;
  warmup: number;
  oneRowQuery: string;
  oneRowId: string;
  bigQuery: string;
  bigRows: number;
  bigRuns: number;
  embedderId: string;
  matrixRuns: number;
}

function percentile(sorted: number[], p: number): number {
  return sorted[Math.min(sorted.length - 1, Math.floor(p * (sorted.length - 1)))];
}

function summary(samples: number[]) {
  const sorted = [...samples].sort((a, b) => a - b);
  const total = samples.reduce((s, v) => s + v, 0);
  return {
    n: samples.length,
    min: sorted[0],
    p50: percentile(sorted, 0.5),
    p99: percentile(sorted, 0.99),
    mean: total / samples.length,
    max: sorted[sorted.length - 1],
  };
}

async function timed<T>(runs: number, work: () => Promise<T>): Promise<{ samples: number[]; last: T }> {
  const samples: number[] = [];
  let last!: T;
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    last = await work();
    samples.push(performance.now() - t0);
  }
  return { samples, last };
}

// The smallest step performance.now() takes here: per-call figures below it are quantised.
function clockStep(): number {
  let step = Infinity;
  let prev = performance.now();
  for (let i = 0; i < 200_000; i++) {
    const now = performance.now();
    if (now > prev) {
      step = Math.min(step, now - prev);
      prev = now;
    }
  }
  return step;
}

(async () => {
  const out: Record<string, unknown> = {
    userAgent: navigator.userAgent,
    clockStepMs: clockStep(),
    fromBase64: typeof (Uint8Array as unknown as { fromBase64?: unknown }).fromBase64 === "function",
  };
  try {
    const setup = await invoke<Setup>("bench_setup");
    const connection = await getDbConnectionString();
    if (!connection) throw new Error("no workspace");
    const name = await loadDatabase(connection);
    const state = await openDatabase();
    if (!state.available) throw new Error(state.openError ?? "database not open");

    // One-row select round trips, one right after the other: the host stamps each call's
    // arrival (this engine's clock steps by whole milliseconds), and the mean of the batch
    // is timed here as a check.
    const one = () => selectSql(name, setup.oneRowQuery, [setup.oneRowId]);
    await timed(setup.warmup, one);
    const t0 = performance.now();
    const rt = await timed(setup.calls, one);
    out.oneRowBatchMeanMs = (performance.now() - t0) / setup.calls;
    if (rt.last.length !== 1) throw new Error(`one-row select answered ${rt.last.length} rows`);
    await timed(setup.warmup + setup.calls, () => invoke("bench_empty"));

    // Text alone, of the sizes below, for comparison.
    const texts = [];
    for (const bytes of [6_000_000, 80_000_000]) {
      const run = await timed(setup.bigRuns, () => invoke<string>("bench_text", { bytes }));
      if (run.last.length !== bytes) throw new Error("bench_text answered another length");
      texts.push({ bytes, ...summary(run.samples) });
    }
    out.text = texts;

    // A large answer, to a JS value in the page.
    const big = () => selectSql(name, setup.bigQuery, [setup.bigRows]);
    const bigRun = await timed(setup.bigRuns, big);
    const text = JSON.stringify(bigRun.last);
    out.big = { rows: bigRun.last.length, answerBytes: new TextEncoder().encode(text).length, ...summary(bigRun.samples) };
    // What parsing that much JSON costs on its own in this engine.
    out.bigParseOnly = summary((await timed(setup.bigRuns, async () => JSON.parse(text))).samples);

    // The whole memo list: its one read until the answer is in this page, then its records.
    const phases = { read: [] as number[], records: [] as number[] };
    const listing = await timed(setup.bigRuns, async () => {
      const t0 = performance.now();
      const answer = readMemoListing();
      await Promise.all([answer.columns, answer.tags]);
      const t1 = performance.now();
      const { nodes } = await decodeMemoListing(answer);
      phases.read.push(t1 - t0);
      phases.records.push(performance.now() - t1);
      return nodes.length;
    });
    out.listing = { memos: listing.last, read: summary(phases.read), records: summary(phases.records), ...summary(listing.samples) };

    // The vector matrix: raw rows over the bridge, then the service's load (query layer + decode).
    const rawVectors = () =>
      selectSql(name, "SELECT node_id, dimensions, vector_base64 FROM node_embedding WHERE embedder_id = ?", [setup.embedderId]);
    const raw = await timed(setup.matrixRuns, rawVectors);
    out.vectorRows = { rows: raw.last.length, ...summary(raw.samples) };
    const vectorText = JSON.stringify(raw.last);
    out.vectorParseOnly = summary((await timed(setup.matrixRuns, async () => JSON.parse(vectorText))).samples);
    const matrix = await timed(setup.matrixRuns, () => loadEmbeddingMatrix(setup.embedderId));
    out.matrix = { rows: matrix.last.nodeIds.length, dimensions: matrix.last.dimensions, ...summary(matrix.samples) };
    // The matrix holds the stored bytes (checked against the engine's atob on a few rows).
    const m = matrix.last;
    const bytes = new Uint8Array(m.matrix.buffer, m.matrix.byteOffset, m.matrix.byteLength);
    for (const r of [0, 1, Math.floor(raw.last.length / 2), raw.last.length - 1]) {
      const row = raw.last[r] as { node_id: string; vector_base64: string };
      const at = m.nodeIds.indexOf(row.node_id) * m.dimensions * 4;
      const stored = atob(row.vector_base64);
      for (let i = 0; i < stored.length; i++)
        if (bytes[at + i] !== stored.charCodeAt(i)) throw new Error(`matrix row of ${row.node_id} differs at byte ${i}`);
    }
  } catch (error) {
    out.error = String((error as Error)?.stack ?? error);
  }
  await invoke("bench_report", { value: out });
})();
