// The export's reads of a real migrated workspace: a few statements for the whole export,
// whatever the number of memos (each statement is a round trip through the host's bridge).
import { afterEach, describe, expect, it } from "vitest";
import { openTestDatabase, type TestDatabase } from "../db/testing";
import { exportMarkdown, type ExportDisk, type ExportFile } from "./exportMarkdown";
import { workspaceExportSource } from "./workspaceSource";

let t: TestDatabase;
afterEach(async () => {
  await t.close();
});

function seed(memos: number): void {
  const db = t.sqlite;
  db.exec("BEGIN");
  db.prepare("INSERT INTO edge_type (id, name, color_hex, created_at, updated_at) VALUES ('k', 'cites', '#888888', 0, 0)").run();
  for (const name of ["zeta", "alpha", "Mid"])
    db.prepare("INSERT INTO tag (id, name, color_hex, created_at, updated_at) VALUES (?, ?, '#888888', 0, 0)").run(`t-${name}`, name);
  const addNode = db.prepare("INSERT INTO node (id, name, hidden, search_terms, created_at, updated_at) VALUES (?, ?, 0, '[]', ?, ?)");
  const addTag = db.prepare("INSERT INTO node_tag (node_id, tag_id, created_at, updated_at) VALUES (?, ?, 0, 0)");
  const addEdge = db.prepare("INSERT INTO edge (id, from_node_id, to_node_id, edge_type_id, created_at, updated_at) VALUES (?, ?, ?, 'k', ?, 0)");
  for (let i = 0; i < memos; i++) {
    addNode.run(`m${i}`, `Memo ${i}`, i, i);
    if (i % 2 === 0) for (const tag of ["t-zeta", "t-alpha", "t-Mid"]) addTag.run(`m${i}`, tag);
  }
  for (let i = 1; i < memos; i++) addEdge.run(`e${i}`, `m${i}`, `m${i - 1}`, i);
  db.exec("COMMIT");
}

async function exportAll(): Promise<{ files: ExportFile[]; selects: number }> {
  let files: ExportFile[] = [];
  const disk: ExportDisk = {
    adoptLegacySubfolder: async () => undefined,
    scanFolder: async () => [],
    commit: async (_folder, written) => {
      files = written;
      return { filesWritten: written.length, imagesCopied: 0, imagesMissing: 0 };
    },
  };
  const before = t.bridge.calls.length;
  await exportMarkdown({ kind: "all" }, "/out", workspaceExportSource(() => false), disk);
  const selects = t.bridge.calls.slice(before).filter((c) => c === "plugin:sql|select").length;
  return { files, selects };
}

describe("workspace export source", () => {
  it("reads tags and links of every memo in the same few statements, whatever their number", async () => {
    const counts: number[] = [];
    for (const memos of [10, 300]) {
      t = await openTestDatabase();
      seed(memos);
      const { files, selects } = await exportAll();
      expect(files).toHaveLength(memos);
      const m4 = files.find((f) => f.contents.includes("quenlow-id: m4\n"))!.contents;
      expect(m4).toContain("tags: [Mid, alpha, zeta]\n");
      expect(m4).toContain("## Links\n\n- cites: [Memo 3](./memo-3.md)\n");
      expect(files.find((f) => f.contents.includes("quenlow-id: m3\n"))!.contents).not.toContain("tags:");
      counts.push(selects);
      if (memos === 10) await t.close();
    }
    expect(counts[1]).toBe(counts[0]);
    expect(counts[0]).toBeLessThanOrEqual(8);
  });
});
