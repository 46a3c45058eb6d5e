// Body of vault-import.bench.mjs (run through the interface's test runner).

import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { it } from "vitest";
import { openTestDatabase } from "../ui/src/db/testing";
import { routeFileCommands, startTestHost } from "../ui/src/import/hostForTests";
import { markdownImportState, runVaultImport, startVaultImport } from "../ui/src/import/vaultImport";

const NOTES = Number(process.env.VAULT_BENCH_NOTES ?? 10_000);

function makeVault(dir: string, count: number): void {
  for (let i = 0; i < count; i++) {
    const folder = join(dir, `area-${i % 20}`);
    if (i < 20) mkdirSync(folder, { recursive: true });
    const tags = i % 7 === 0 ? "" : `---\ntags: [topic/t${i % 50}, kind${i % 9}]\n---\n`;
    const links = [1, 17, 301].map((d) => `[[Note ${(i + d) % count}]]`).join(", ");
    writeFileSync(
      join(folder, `Note ${i}.md`),
      `${tags}# Note ${i}\n\nA paragraph of a few sentences written as a person keeps notes. #inline${i % 30}\n\nSee ${links}.\n`,
    );
  }
}

it(`vault import of ${NOTES} notes`, { timeout: 30 * 60_000 }, async () => {
  const host = await startTestHost();
  const t = await openTestDatabase();
  const vault = mkdtempSync(join(tmpdir(), "vault-bench-"));
  let peak = process.memoryUsage().rss;
  const sampler = setInterval(() => (peak = Math.max(peak, process.memoryUsage().rss)), 20);
  try {
    makeVault(vault, NOTES);
    routeFileCommands(t, host, [vault]);
    const scanStart = performance.now();
    await startVaultImport();
    const scanned = performance.now() - scanStart;
    const state = markdownImportState.get();
    if (state.kind !== "confirming") throw new Error(`expected the confirmation, got ${state.kind}`);

    const sqlCalls = () => t.bridge.calls.filter((c) => c.startsWith("plugin:sql|")).length;
    const callsBefore = sqlCalls();
    const importStart = performance.now();
    await runVaultImport(false);
    const imported = performance.now() - importStart;
    const memos = (t.sqlite.prepare("SELECT count(*) AS n FROM node").get() as { n: number }).n;
    const links = (t.sqlite.prepare("SELECT count(*) AS n FROM edge").get() as { n: number }).n;
    console.log(`vault import, ${NOTES} notes (interface + host + SQLite):`);
    console.log(`  scan and preview  ${scanned.toFixed(0)} ms`);
    console.log(`  import            ${imported.toFixed(0)} ms  (${((NOTES / imported) * 1000).toFixed(0)} notes/s)`);
    // Each statement is a round trip through the host's bridge in the app.
    console.log(`  SQL statements sent ${sqlCalls() - callsBefore}`);
    console.log(`  memos ${memos}, links ${links}; peak memory of the test process ${(peak / 2 ** 20).toFixed(0)} MiB`);
  } finally {
    clearInterval(sampler);
    markdownImportState.set({ kind: "idle" });
    await t.close();
    await host.stop();
    rmSync(vault, { recursive: true, force: true });
  }
});
