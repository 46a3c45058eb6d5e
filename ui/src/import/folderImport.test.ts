// The folder import over a real folder: the real host lists it and makes the bookmarks.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { enqueueFolderImport, enqueueReclassifyBatch, queueSnapshot, resetQueueForTests } from "../ai/queue/queue";
import { classification } from "../app/ports";
import { openTestDatabase, type TestDatabase } from "../db/testing";
import type { FileMeta } from "../host/files";
import { toastStore } from "../kit/toast";
import { displayName, folderImportState, runFolderImport, startFolderImport } from "./folderImport";
import { routeFileCommands, startTestHost, type TestHost } from "../../test-support/hostForTests";

let host: TestHost;
let t: TestDatabase;
let folder: string;

beforeAll(async () => {
  host = await startTestHost();
});
afterAll(async () => {
  await host.stop();
});
beforeEach(async () => {
  t = await openTestDatabase();
  classification.fill({ ...classification.absent, enqueueFolderImport, enqueueReclassifyBatch });
  folder = mkdtempSync(join(tmpdir(), "folder-"));
  for (const rel of ["Report.PDF", "pdf", "a/Notes.txt", "a/b/deep.md", ".pdf", ".git/config", "Shots.photoslibrary/x.jpg"]) {
    mkdirSync(join(folder, rel, ".."), { recursive: true });
    writeFileSync(join(folder, rel), "x");
  }
});
afterEach(async () => {
  folderImportState.set({ kind: "idle" });
  classification.clear();
  await resetQueueForTests();
  await t.close();
  rmSync(folder, { recursive: true, force: true });
});

async function scan(): Promise<FileMeta[]> {
  routeFileCommands(t, host, [folder]);
  await startFolderImport();
  const state = folderImportState.get();
  if (state.kind !== "confirming") throw new Error(`not confirming: ${JSON.stringify(state)}`);
  return state.files;
}

const memos = (t: TestDatabase) =>
  t.sqlite.prepare("SELECT name, file_path AS path, search_terms AS terms FROM node ORDER BY name").all() as {
    name: string;
    path: string;
    terms: string;
  }[];

describe("folder import", () => {
  it.each([
    [null, ["Notes", "Report", "deep", "pdf"]],
    [0, ["Report", "pdf"]],
    [1, ["Notes", "Report", "pdf"]],
  ])("with depth limit %s imports one memo per file", async (limit, names) => {
    await scan();
    await runFolderImport(false, limit);
    expect(folderImportState.get().kind).toBe("idle");
    expect(memos(t).map((m) => m.name)).toEqual(names);
    expect(toastStore.get()).toMatchObject({ title: "Folder imported", detail: `${names.length} memos added` });
  });

  it("names memos without their extension, which becomes a search term", async () => {
    await scan();
    await runFolderImport(false, 0);
    const [report, bare] = memos(t);
    expect(report).toMatchObject({ name: "Report", path: join(folder, "Report.PDF") });
    expect(report.terms).toContain("pdf");
    expect(bare).toMatchObject({ name: "pdf", path: join(folder, "pdf") });
    expect(bare.terms ?? "").not.toContain("pdf");
    expect(displayName({ path: "/x/.pdf", name: ".pdf", ext: "pdf", depth: 0 })).toBe(".pdf");
  });

  it("hands the files to the classification queue instead of creating memos", async () => {
    await scan();
    await runFolderImport(true, 0);
    const items = queueSnapshot();
    expect(items.map((i) => [i.kind, i.label])).toEqual([["folder-import", "Folder import · 2 files"]]);
    expect(items[0].kind === "folder-import" && items[0].files.map((f) => f.name)).toEqual(["Report.PDF", "pdf"]);
    expect(memos(t)).toEqual([]);
    expect(toastStore.get()).toMatchObject({ title: "Importing folder", detail: "Classifying 2 files - review in Drafts" });
  });

  it("files that vanish before the import are skipped and named; the rest import", async () => {
    await scan();
    rmSync(join(folder, "a"), { recursive: true });
    await runFolderImport(false, null);
    expect(memos(t).map((m) => m.name)).toEqual(["Report", "pdf"]);
    expect(toastStore.get()).toMatchObject({
      title: "Folder imported",
      detail: expect.stringMatching(/^2 memos added\. Skipped, no longer readable: (Notes\.txt, deep\.md|deep\.md, Notes\.txt)$/),
    });
  });

  it("a folder that cannot be listed is the dialog's error", async () => {
    routeFileCommands(t, host, [join(folder, "missing")]);
    await startFolderImport();
    expect(folderImportState.get()).toEqual({
      kind: "error",
      message: "File command failed (scan_failed): No such file or directory",
    });
  });
});
