// Body of export.bench.mjs (run through the interface's test runner).

import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { it } from "vitest";
import { openTestDatabase } from "../../ui/src/db/testing";
import { exportDisk } from "../../ui/src/export/exportCommands";
import { type ExportDisk, exportMarkdown } from "../../ui/src/export/exportMarkdown";
import { workspaceExportSource } from "../../ui/src/export/workspaceSource";
import { startTestHost } from "../../ui/test-support/hostForTests";
import { setBridgeForTests } from "../../ui/src/ipc";
import { poolImages, seedExportMemos } from "../support/memoBenchSeed";

const MEMOS = Number(process.env.EXPORT_BENCH_MEMOS ?? 10_000);
const IMAGES = Math.ceil(MEMOS / 10);
const IMAGE_BYTES = 20 * 1024;

it(`export of ${MEMOS} memos with ${IMAGES} images`, { timeout: 30 * 60_000 }, async () => {
  const host = await startTestHost();
  const t = await openTestDatabase();
  const chosen = mkdtempSync(join(tmpdir(), "export-bench-"));
  const workspace = mkdtempSync(join(tmpdir(), "export-bench-workspace-"));
  try {
    // The host keeps the pool in its active workspace.
    await host.invoke("set_active_data_source", { path: workspace });
    const hashes = await poolImages(host, IMAGES, IMAGE_BYTES);
    seedExportMemos(t.sqlite, hashes, IMAGE_BYTES, MEMOS, {
      name: (i) => `Memo ${i % 3000} about [things]`,
      note: (i, image) => `A paragraph of a few sentences, as a person keeps notes about item ${i}.\n\n- one\n- two${image}`,
      place: (i) => i % 7 === 0,
      tags: (i) => i % 4,
    });

    // SQL on the test database, the disk commands on the host.
    const sql = t.bridge;
    setBridgeForTests({ ...sql, invoke: (cmd, args = {}) => (cmd.startsWith("export_") ? host.invoke(cmd, args) : sql.invoke(cmd, args)) });
    // The host writes only into a folder its own dialog answered.
    await host.answerDialogs([chosen]);
    await host.invoke("plugin:dialog|open", { options: { directory: true, multiple: false } });

    let peak = process.memoryUsage().rss;
    const sampler = setInterval(() => (peak = Math.max(peak, process.memoryUsage().rss)), 20);
    const source = workspaceExportSource(() => false);
    // The time spent in the host's disk commands, apart from the interface's own work.
    let hostMs = 0;
    const timed = <A extends unknown[], R>(fn: (...a: A) => Promise<R>) => async (...a: A) => {
      const start = performance.now();
      try {
        return await fn(...a);
      } finally {
        hostMs += performance.now() - start;
      }
    };
    const disk: ExportDisk = {
      adoptLegacySubfolder: timed(exportDisk.adoptLegacySubfolder),
      scanFolder: timed(exportDisk.scanFolder),
      commit: timed(exportDisk.commit),
    };
    const t0 = performance.now();
    const first = await exportMarkdown({ kind: "all" }, chosen, source, disk);
    const firstMs = performance.now() - t0;
    const firstHostMs = hostMs;
    hostMs = 0;
    const t1 = performance.now();
    const second = await exportMarkdown({ kind: "all" }, chosen, source, disk);
    const secondMs = performance.now() - t1;
    clearInterval(sampler);

    const files = readdirSync(join(chosen, "quenlow-export")).filter((f) => f.endsWith(".md")).length;
    const hostPeak = hostPeakMiB();
    console.log(`Markdown export, ${MEMOS} memos, ${IMAGES} images of ${IMAGE_BYTES / 1024} KiB (interface + host + SQLite):`);
    console.log(`  first export   ${firstMs.toFixed(0)} ms, of which host ${firstHostMs.toFixed(0)} ms  (${first.memosExported} memos, ${first.imagesCopied} images copied, ${first.imagesMissing} missing)`);
    console.log(`  second export  ${secondMs.toFixed(0)} ms, of which host ${hostMs.toFixed(0)} ms  (${second.memosExported} memos rewritten in place, ${second.imagesCopied} images found)`);
    console.log(`  files on disk  ${files}`);
    console.log(`  peak memory    interface process ${(peak / 2 ** 20).toFixed(0)} MiB; host ${hostPeak}`);
  } finally {
    await t.close();
    await host.stop();
    rmSync(chosen, { recursive: true, force: true });
    rmSync(workspace, { recursive: true, force: true });
  }
});

// The host's own high-water mark, from /proc (the host is this process's quenlow-headless child).
function hostPeakMiB(): string {
  try {
    const children = execFileSync("pgrep", ["-P", String(process.pid)]).toString().trim().split("\n");
    const pid = children.find((c) => readFileSync(`/proc/${c}/cmdline`, "utf8").includes("quenlow-headless"));
    const hwm = /VmHWM:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, "utf8"));
    return hwm ? `${(Number(hwm[1]) / 1024).toFixed(0)} MiB` : "unknown";
  } catch {
    return "unknown";
  }
}
