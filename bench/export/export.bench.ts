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
    // Pool images through the host, as the interface stores them.
    const hashes: string[] = [];
    for (let i = 0; i < IMAGES; i++) {
      // Distinct images: the index leads the bytes.
      const bytes = Array.from({ length: IMAGE_BYTES }, (_, k) => (k < 4 ? (i >> (8 * k)) & 255 : (i * 31 + k * 7) & 255));
      const put = (await host.invoke("image_put_plain", { bytes, ext: "png" })) as { hash: string };
      hashes.push(put.hash);
    }
    const db = t.sqlite;
    db.exec("BEGIN");
    const addImage = db.prepare("INSERT OR IGNORE INTO image (hash, ext, byte_size, created_at) VALUES (?, 'png', ?, 0)");
    for (const h of hashes) addImage.run(h, IMAGE_BYTES);
    const addType = db.prepare("INSERT INTO edge_type (id, name, color_hex, created_at, updated_at) VALUES (?, ?, '#888888', 0, 0)");
    for (let k = 0; k < 5; k++) addType.run(`type-${k}`, `relation ${k}`);
    const addTag = db.prepare("INSERT INTO tag (id, name, color_hex, created_at, updated_at) VALUES (?, ?, '#888888', 0, 0)");
    for (let k = 0; k < 40; k++) addTag.run(`tag-${k}`, `topic ${k}`);
    const addNode = db.prepare(
      `INSERT INTO node (id, name, note, hidden, date, url, location_label, location_lat, location_lng, cover_image_hash,
         search_terms, created_at, updated_at) VALUES (?, ?, ?, 0, ?, ?, ?, ?, ?, ?, '[]', ?, ?)`,
    );
    const addNodeTag = db.prepare("INSERT INTO node_tag (node_id, tag_id, created_at, updated_at) VALUES (?, ?, 0, 0)");
    const addEdge = db.prepare(
      "INSERT INTO edge (id, from_node_id, to_node_id, edge_type_id, created_at, updated_at) VALUES (?, ?, ?, ?, ?, 0)",
    );
    const id = (i: number) => `memo-${String(i).padStart(6, "0")}`;
    for (let i = 0; i < MEMOS; i++) {
      // One memo in ten uses an image: half of them as the cover, half inside the note.
      const image = i % 10 === 0 ? hashes[i / 10] : null;
      const cover = image && i % 20 === 0 ? image : null;
      const inNote = image && !cover ? `\n\n![figure](corvel-image://${image}.png)` : "";
      const note = `A paragraph of a few sentences, as a person keeps notes about item ${i}.\n\n- one\n- two${inNote}`;
      addNode.run(
        id(i), `Memo ${i % 3000} about [things]`, note, i % 4 === 0 ? 1_700_000_000 + i * 60 : null,
        i % 5 === 0 ? `https://example.org/${i}` : null, i % 7 === 0 ? "Lisbon" : null,
        i % 7 === 0 ? 38.72 : null, i % 7 === 0 ? -9.14 : null, cover, i, i,
      );
      for (let k = 0; k < i % 4; k++) addNodeTag.run(id(i), `tag-${(i + k * 13) % 40}`);
    }
    for (let i = 0; i < MEMOS; i++)
      for (const d of [1, 97]) addEdge.run(`edge-${i}-${d}`, id(i), id((i + d) % MEMOS), `type-${i % 5}`, i);
    db.exec("COMMIT");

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
