// Body of vault-import.bench.mjs (run through the interface's test runner).

import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import Database from "better-sqlite3";
import { it } from "vitest";
import { closeDatabase } from "../../ui/src/db/database";
import { migrationFiles } from "../../ui/src/db/testing";
import { startTestHost } from "../../ui/test-support/hostForTests";
import { setBridgeForTests } from "../../ui/src/ipc";
import { markdownImportState, runVaultImport, startVaultImport } from "../../ui/src/import/vaultImport";
import { openWorkspaceThrough } from "../support/uiBenchSupport";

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
  const workspace = mkdtempSync(join(tmpdir(), "vault-bench-workspace-"));
  const vault = mkdtempSync(join(tmpdir(), "vault-bench-"));
  let peak = process.memoryUsage().rss;
  const sampler = setInterval(() => (peak = Math.max(peak, process.memoryUsage().rss)), 20);
  try {
    makeVault(vault, NOTES);
    await host.invoke("set_active_data_source", { path: workspace });
    // The workspace as the host migrates it, when it has not done so yet.
    const file = new Database(join(workspace, "quenlow.db"));
    file.pragma("busy_timeout = 5000");
    if (!file.prepare("SELECT 1 FROM sqlite_master WHERE name = 'node'").get()) for (const m of migrationFiles()) file.exec(m.sql);
    file.close();
    // The page bridge is the host itself, as in the app: every statement and every file command
    // is a round trip to it. Calls are counted by command from the import's start.
    const calls = new Map<string, number>();
    let counting = false;
    const dialogs: (string | null)[] = [vault];
    await openWorkspaceThrough((cmd, args = {}) => {
      if (cmd === "plugin:dialog|open") return Promise.resolve(dialogs.shift() ?? null);
      if (counting) calls.set(cmd, (calls.get(cmd) ?? 0) + 1);
      return host.invoke(cmd, args);
    });

    const scanStart = performance.now();
    await startVaultImport();
    const scanned = performance.now() - scanStart;
    const state = markdownImportState.get();
    if (state.kind !== "confirming") throw new Error(`expected the confirmation, got ${JSON.stringify(state).slice(0, 200)}`);

    counting = true;
    const importStart = performance.now();
    await runVaultImport(false);
    const imported = performance.now() - importStart;
    counting = false;
    const check = new Database(join(workspace, "quenlow.db"), { readonly: true });
    const count = (table: string) => (check.prepare(`SELECT count(*) AS n FROM ${table}`).get() as { n: number }).n;
    const [memos, links, tags, assignments, implications] = ["node", "edge", "tag", "node_tag", "implied_tag"].map(count);
    check.close();
    console.log(`vault import, ${NOTES} notes (interface + host's SQL service and file commands):`);
    console.log(`  scan and preview  ${scanned.toFixed(0)} ms`);
    console.log(`  import            ${imported.toFixed(0)} ms  (${((NOTES / imported) * 1000).toFixed(0)} notes/s)`);
    console.log(`  host calls        ${[...calls].map(([cmd, n]) => `${cmd} ${n}`).join(", ")}`);
    console.log(`  memos ${memos}, links ${links}, tags ${tags}, assignments ${assignments}, implications ${implications}`);
    console.log(`  peak memory of the test process ${(peak / 2 ** 20).toFixed(0)} MiB`);
  } finally {
    clearInterval(sampler);
    markdownImportState.set({ kind: "idle" });
    await closeDatabase().catch(() => undefined);
    setBridgeForTests(null);
    await host.stop();
    rmSync(vault, { recursive: true, force: true });
    rmSync(workspace, { recursive: true, force: true });
  }
});
