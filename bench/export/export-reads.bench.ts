// Body of export-reads.bench.mjs (run through the interface's test runner).

import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import Database from "better-sqlite3";
import { it } from "vitest";
import { closeDatabase } from "../../ui/src/db/database";
import { migrationFiles } from "../../ui/src/db/testing";
import { exportDisk } from "../../ui/src/export/exportCommands";
import { type ExportSource, exportMarkdown } from "../../ui/src/export/exportMarkdown";
import { workspaceExportSource } from "../../ui/src/export/workspaceSource";
import { startTestHost } from "../../ui/test-support/hostForTests";
import { setBridgeForTests } from "../../ui/src/ipc";
import { listTagsOfNode } from "../../ui/src/services/node.service";
import { poolImages, seedExportMemos } from "../support/memoBenchSeed";
import { openWorkspaceThrough } from "../support/uiBenchSupport";

const MEMOS = Number(process.env.EXPORT_READS_MEMOS ?? 1000);
const IMAGES = Math.ceil(MEMOS / 10);
const IMAGE_BYTES = 20 * 1024;

// The reads as the export made them before: one statement for each memo's tags.
function perMemoSource(): ExportSource {
  const batched = workspaceExportSource(() => false);
  return {
    ...batched,
    async tagNamesOfVisible(ids) {
      const out = new Map<string, string[]>();
      for (const id of ids) {
        const tags = await listTagsOfNode(id);
        out.set(id, tags.map((t) => t.name).sort((a, b) => (a < b ? -1 : a > b ? 1 : 0)));
      }
      return out;
    },
  };
}

it(`export reads of ${MEMOS} memos through the host's SQL service`, { timeout: 30 * 60_000 }, async () => {
  const host = await startTestHost();
  const workspace = mkdtempSync(join(tmpdir(), "export-reads-workspace-"));
  const chosen = mkdtempSync(join(tmpdir(), "export-reads-"));
  try {
    await host.invoke("set_active_data_source", { path: workspace });
    const hashes = await poolImages(host, IMAGES, IMAGE_BYTES);
    await openWorkspaceThrough((cmd, args = {}) => host.invoke(cmd, args));

    // Seeded straight into the host's database file, beside its connection.
    const db = new Database(join(workspace, "quenlow.db"));
    db.pragma("busy_timeout = 5000");
    // The workspace as the host migrates it, when it has not done so yet.
    if (!db.prepare("SELECT 1 FROM sqlite_master WHERE name = 'node'").get()) for (const m of migrationFiles()) db.exec(m.sql);
    seedExportMemos(db, hashes, IMAGE_BYTES, MEMOS, {
      name: (i) => `Memo ${i} about [things]`,
      note: (i, image) => `Notes about item ${i}.\n\n- one\n- two${image}`,
      place: () => false,
      tags: (i) => 1 + (i % 4),
    });
    db.close();

    // The host writes only into a folder its own dialog answered.
    await host.answerDialogs([chosen, chosen]);
    await host.invoke("plugin:dialog|open", { options: { directory: true, multiple: false } });

    const time = async (source: ExportSource) => {
      rmSync(join(chosen, "quenlow-export"), { recursive: true, force: true });
      const start = performance.now();
      const summary = await exportMarkdown({ kind: "all" }, chosen, source, exportDisk);
      return { ms: performance.now() - start, summary };
    };
    // Alternated, twice each, and the faster run of each kept: neither gains from warming up.
    const faster = (a: Awaited<ReturnType<typeof time>>, b: Awaited<ReturnType<typeof time>>) => (a.ms <= b.ms ? a : b);
    const before1 = await time(perMemoSource());
    const after1 = await time(workspaceExportSource(() => false));
    const before = faster(before1, await time(perMemoSource()));
    const after = faster(after1, await time(workspaceExportSource(() => false)));
    console.log(`Markdown export of ${MEMOS} memos, ${IMAGES} with images, SQL through the host's SQL service:`);
    console.log(`  reads per memo (before)       ${before.ms.toFixed(0).padStart(7)} ms  (${before.summary.memosExported} memos, ${before.summary.imagesCopied} images)`);
    console.log(`  reads for the export (after)  ${after.ms.toFixed(0).padStart(7)} ms  (${after.summary.memosExported} memos, ${after.summary.imagesCopied} images)`);
    console.log(`  target                        under 2000 ms`);
  } finally {
    await closeDatabase().catch(() => undefined);
    setBridgeForTests(null);
    await host.stop();
    rmSync(chosen, { recursive: true, force: true });
    rmSync(workspace, { recursive: true, force: true });
  }
});
