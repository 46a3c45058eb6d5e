// The vault import over a real folder: the real host scans it and makes the bookmarks, the
// real migrations' database takes the memos.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync, symlinkSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { enqueueFolderImport, enqueueReclassifyBatch, queueSnapshot, resetQueueForTests } from "../ai/queue/queue";
import { classification } from "../app/ports";
import { openTestDatabase, type TestDatabase } from "../db/testing";
import { toastStore } from "../kit/toast";
import { routeFileCommands, startTestHost, type TestHost } from "../../test-support/hostForTests";
import { markdownImportState, runVaultImport, startVaultImport } from "./vaultImport";

let host: TestHost;
let t: TestDatabase;
let vault: string;

beforeAll(async () => {
  host = await startTestHost();
});
afterAll(async () => {
  await host.stop();
});
beforeEach(async () => {
  t = await openTestDatabase();
  classification.fill({ ...classification.absent, enqueueFolderImport, enqueueReclassifyBatch });
  vault = mkdtempSync(join(tmpdir(), "vault-"));
});
afterEach(async () => {
  markdownImportState.set({ kind: "idle" });
  classification.clear();
  await resetQueueForTests();
  await t.close();
  rmSync(vault, { recursive: true, force: true });
});

function note(rel: string, content: string): void {
  mkdirSync(join(vault, rel, ".."), { recursive: true });
  writeFileSync(join(vault, rel), content);
}

async function openDialog(): Promise<void> {
  routeFileCommands(t, host, [vault]);
  await startVaultImport();
}

function rows<T>(sql: string, ...values: unknown[]): T[] {
  return t.sqlite.prepare(sql).all(...values) as T[];
}

describe("vault import", () => {
  it("imports notes with tags, implications, aliases, links and their files", async () => {
    note(
      "Alpha.md",
      "---\ntags: [Project/Alpha]\naliases: [First]\ncreated: 2021-05-01T10:00:00Z\n---\nSee [[Beta|the beta]], [[beta#Heading]], [[Alpha]], [[Missing]] and ![[pic.png]].\n",
    );
    note("sub/Beta.markdown", "Plain note linking [[sub/Alpha^block]].");
    note(".obsidian/ignored.md", "hidden");
    note("pic.png", "png");
    symlinkSync(join(vault, "Alpha.md"), join(vault, "Link.md"));

    await openDialog();
    const state = markdownImportState.get();
    expect(state.kind).toBe("confirming");
    if (state.kind !== "confirming") return;
    expect(state.preview).toMatchObject({
      skippedExisting: 0,
      distinctTagCount: 2,
      newTagCount: 2,
      resolvableLinkCount: 2,
      untaggedCount: 1,
      aiBatchCount: 1,
    });

    await runVaultImport(false);
    expect(markdownImportState.get().kind).toBe("idle");
    expect(toastStore.get()).toMatchObject({ title: "Vault imported", detail: "2 memos and 2 links added" });

    const memos = rows<{ name: string; note: string; file_path: string; file_bookmark: string; created_at: number; search_terms: string }>(
      "SELECT name, note, file_path, file_bookmark, created_at, search_terms FROM node ORDER BY name",
    );
    expect(memos.map((m) => [m.name, m.file_path])).toEqual([
      ["Alpha", join(vault, "Alpha.md")],
      ["Beta", join(vault, "sub/Beta.markdown")],
    ]);
    expect(memos[0].created_at).toBe(Date.parse("2021-05-01T10:00:00Z") / 1000);
    expect(memos[0].note.startsWith("See [[Beta|the beta]]")).toBe(true);
    expect(JSON.parse(memos[0].search_terms)).toEqual(["First"]);
    // Every memo keeps a bookmark the host resolves to its file.
    expect(await host.invoke("file_bookmark_resolve", { bookmark: memos[1].file_bookmark })).toEqual({
      path: join(vault, "sub/Beta.markdown"),
      stale: false,
    });

    const tags = rows<{ name: string }>("SELECT name FROM tag WHERE name IN ('Project', 'Alpha') ORDER BY name");
    expect(tags.map((r) => r.name)).toEqual(["Alpha", "Project"]);
    expect(
      rows("SELECT t.name AS tag, i.name AS implied FROM implied_tag x JOIN tag t ON t.id = x.tag_id JOIN tag i ON i.id = x.implied_id WHERE t.name = 'Alpha'"),
    ).toEqual([{ tag: "Alpha", implied: "Project" }]);
    expect(
      rows<{ name: string }>("SELECT t.name FROM node_tag nt JOIN tag t ON t.id = nt.tag_id JOIN node n ON n.id = nt.node_id WHERE n.name = 'Alpha' ORDER BY t.name").map((r) => r.name),
    ).toEqual(["Alpha", "Project"]);
    expect(
      rows("SELECT f.name AS fromName, o.name AS toName, e.edge_type_id AS type FROM edge e JOIN node f ON f.id = e.from_node_id JOIN node o ON o.id = e.to_node_id ORDER BY fromName"),
    ).toEqual([
      { fromName: "Alpha", toName: "Beta", type: expect.any(String) },
      { fromName: "Beta", toName: "Alpha", type: expect.any(String) },
    ]);
  });

  it("nested tags sharing a segment under different parents do not imply each other", async () => {
    note("Zelda.md", "#games/genres");
    note("Jazz.md", "#music/genres");
    note("Heat.md", "---\ntags: [movies/genres]\n---\n");
    await openDialog();
    const state = markdownImportState.get();
    expect(state.kind === "confirming" && [state.preview.distinctTagCount, state.preview.newTagCount]).toEqual([6, 6]);
    await runVaultImport(false);
    const tagsOf = (memo: string) =>
      rows<{ name: string }>(
        "SELECT t.name FROM node_tag nt JOIN node n ON n.id = nt.node_id JOIN tag t ON t.id = nt.tag_id WHERE n.name = ? ORDER BY t.name",
        memo,
      ).map((r) => r.name);
    // The first parent in scan order keeps the plain name; each memo has only its own parent.
    const seen = [["Zelda", "games"], ["Jazz", "music"], ["Heat", "movies"]].map(([memo, parent]) => {
      const tags = tagsOf(memo);
      expect(tags).toHaveLength(2);
      expect(tags).toContain(parent);
      const own = tags.find((t) => t !== parent)!;
      expect(["genres", `${parent}/genres`]).toContain(own);
      return own;
    });
    expect(seen.filter((t) => t === "genres")).toHaveLength(1);
  });

  it("a second run imports only the new note, linking it to memos imported before", async () => {
    note("One.md", "first");
    await openDialog();
    await runVaultImport(false);

    await openDialog();
    const again = markdownImportState.get();
    expect(again.kind === "confirming" && again.preview.newNotes.length).toBe(0);
    await runVaultImport(false);
    expect(toastStore.get()).toMatchObject({ title: "Nothing to import", detail: "Every note in this folder is already imported." });

    note("Two.md", "back to [[one]]");
    await openDialog();
    await runVaultImport(false);
    expect(rows("SELECT count(*) AS n FROM node")).toEqual([{ n: 2 }]);
    expect(rows("SELECT count(*) AS n FROM edge")).toEqual([{ n: 1 }]);
  });

  it("untagged notes go to the re-classification queue in batches of ten", async () => {
    for (let i = 0; i < 12; i++) note(`n${i}.md`, `untagged ${i}`);
    note("tagged.md", "#kept");
    await openDialog();
    await runVaultImport(true);
    const items = queueSnapshot();
    expect(items.map((i) => [i.kind, i.label]).sort()).toEqual([
      ["reclassify", "Vault import · 10 untagged notes"],
      ["reclassify", "Vault import · 2 untagged notes"],
    ]);
    expect(items.flatMap((i) => (i.kind === "reclassify" ? i.memoIds : [])).length).toBe(12);
  });

  it("a failure leaves nothing half-imported, and a retry imports cleanly", async () => {
    note("A.md", "#topic one");
    note("B.md", "two [[A]]");
    await openDialog();
    // Links are refused: the run fails at its last step, after memos and tags were written.
    t.sqlite.exec("CREATE TRIGGER no_edges BEFORE INSERT ON edge BEGIN SELECT RAISE(ABORT, 'edges refused'); END;");
    await runVaultImport(false);
    expect(toastStore.get()).toMatchObject({ title: "Import failed" });
    expect(rows("SELECT count(*) AS n FROM node")).toEqual([{ n: 0 }]);
    expect(rows("SELECT count(*) AS n FROM tag WHERE name = 'topic'")).toEqual([{ n: 0 }]);

    t.sqlite.exec("DROP TRIGGER no_edges");
    await openDialog();
    await runVaultImport(false);
    expect(toastStore.get()).toMatchObject({ detail: "2 memos and 1 link added" });
  });

  it("notes that vanish between the preview and the import are skipped and named; the rest import", async () => {
    note("Keep.md", "#kept links [[Gone]]");
    note("Gone.md", "#lost gone soon");
    note("sub/Also gone.md", "bye");
    note("Other.md", "[[Keep]]");
    await openDialog();
    rmSync(join(vault, "Gone.md"));
    rmSync(join(vault, "sub"), { recursive: true });
    await runVaultImport(false);
    expect(toastStore.get()).toMatchObject({
      title: "Vault imported",
      detail: expect.stringMatching(/^2 memos and 1 link added\. Skipped, no longer readable: (Gone\.md, Also gone\.md|Also gone\.md, Gone\.md)$/),
    });
    expect(rows("SELECT name FROM node ORDER BY name")).toEqual([{ name: "Keep" }, { name: "Other" }]);
    expect(rows("SELECT name FROM tag WHERE name IN ('kept', 'lost')")).toEqual([{ name: "kept" }]);

    // Many gone: their count.
    for (let i = 0; i < 5; i++) note(`many/n${i}.md`, "x");
    note("Stays.md", "x");
    await openDialog();
    rmSync(join(vault, "many"), { recursive: true });
    await runVaultImport(false);
    expect(toastStore.get()).toMatchObject({ detail: "1 memo and 0 links added. Skipped 5 notes no longer readable." });
  });

  it("an unreadable note is skipped and counted, and a folder that cannot be read is the dialog's error", async () => {
    note("Good.md", "fine");
    writeFileSync(join(vault, "Bad.md"), Buffer.from([0xff, 0xfe, 0x41]));
    await openDialog();
    const state = markdownImportState.get();
    expect(state.kind === "confirming" && [state.preview.newNotes.length, state.preview.unreadable]).toEqual([1, 1]);

    markdownImportState.set({ kind: "idle" });
    routeFileCommands(t, host, [join(vault, "missing")]);
    await startVaultImport();
    expect(markdownImportState.get()).toEqual({
      kind: "error",
      message: "Vault scan failed (scan_failed): No such file or directory",
    });
  });
});
