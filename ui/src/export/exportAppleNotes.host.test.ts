// The export into the notes application along its whole path: memos in the real host's SQLite
// file, the note bodies built here, the host command running the embedded script on its
// runner, and a stand-in of the notes application (build/fake-notes-automation) keeping its
// library in a JSON file between exports; the map of memo to note lives in the settings.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, expect, test, vi } from "vitest";
import { getSetting } from "../db/settings";
import { createEdge } from "../services/edge.service";
import { createEdgeType } from "../services/edgeType.service";
import { createNode, updateNode } from "../services/node.service";
import { addTagToNode } from "../services/nodeTag.service";
import { createTag } from "../services/tag.service";
import { startTestHost, type TestHost } from "../vault/testHost";
import { exportToAppleNotes } from "./exportAppleNotes";
import { notesPorts } from "./exportCommands";
import { workspaceExportSource } from "./workspaceSource";

vi.setConfig({ testTimeout: 60_000, hookTimeout: 60_000 });

interface Note {
  id: string;
  name: string;
  body: string;
}
interface Library {
  denied?: string;
  accounts: { name: string; default?: boolean; folders: { name: string; notes: Note[] }[] }[];
}

let host: TestHost;
const dir = mkdtempSync(join(tmpdir(), "notes-library-"));
const libraryFile = join(dir, "library.json");
const readLibrary = () => JSON.parse(readFileSync(libraryFile, "utf8")) as Library;
const writeLibrary = (lib: Library) => writeFileSync(libraryFile, JSON.stringify(lib));
const exportFolder = (lib: Library) => lib.accounts[0].folders.find((f) => f.name === "Quenlow")!;
const readMap = async () => JSON.parse((await getSetting("appleNotesExportMap")) ?? "{}") as Record<string, string>;

beforeAll(async () => {
  writeLibrary({ accounts: [{ name: "iCloud", default: true, folders: [{ name: "Notes", notes: [] }] }] });
  // The host hands its scripts to the stand-in instead of the automation program.
  process.env.QUENLOW_AUTOMATION = join(__dirname, "../../../build/fake-notes-automation");
  process.env.QUENLOW_NOTES_LIBRARY = libraryFile;
  host = await startTestHost();
});

afterAll(async () => {
  await host?.stop();
  delete process.env.QUENLOW_AUTOMATION;
  delete process.env.QUENLOW_NOTES_LIBRARY;
  rmSync(dir, { recursive: true, force: true });
});

test("creates the notes, updates them in place, recreates a deleted one, and keeps the map on a failure", async () => {
  const source = workspaceExportSource(() => true);
  const cafe = await createNode({ name: "Café <Flore>", note: "Breakfast & *coffee*.\n\n![p](corvel-image://" + "a".repeat(64) + ".png)" });
  const trip = await createNode({ name: "Zürich trip", url: "https://example.org/?a=1&b=2" });
  const plan = await createNode({ name: "Plan" });
  const secret = await createNode({ name: "Secret" });
  await host.execute("UPDATE node SET hidden = 1 WHERE id = ?", [secret.id]);
  const tag = await createTag({ name: "my tag", colorHex: "#aa0000" });
  await addTagToNode({ nodeId: cafe.id, tagId: tag.id });
  const type = await createEdgeType({ name: "near", colorHex: "#336699" });
  await createEdge({ fromNodeId: cafe.id, toNodeId: trip.id, edgeTypeId: type.id });
  await createEdge({ fromNodeId: cafe.id, toNodeId: secret.id, edgeTypeId: type.id });
  const scope = { kind: "selection" as const, ids: [plan.id, secret.id, trip.id, cafe.id] };

  expect(await exportToAppleNotes(scope, source, notesPorts)).toEqual({ created: 3, updated: 0, skippedHidden: 1, unmapped: 0 });
  let notes = exportFolder(readLibrary()).notes;
  expect(notes.map((n) => n.name).sort()).toEqual(["Café <Flore>", "Plan", "Zürich trip"]);
  const map = await readMap();
  expect(Object.keys(map).sort()).toEqual([cafe.id, plan.id, trip.id].sort());
  expect(notes.find((n) => n.id === map[cafe.id])!.body).toBe(
    "<h1>Café &lt;Flore&gt;</h1><p>Breakfast &amp; <em>coffee</em>.</p><div>#my-tag</div><div><b>Links</b></div><div>near: Zürich trip</div>",
  );

  // Again after a rename: the same notes, the renamed one with its new title.
  await updateNode({ id: plan.id, name: "Plan for May" });
  expect(await exportToAppleNotes(scope, source, notesPorts)).toEqual({ created: 0, updated: 3, skippedHidden: 1, unmapped: 0 });
  notes = exportFolder(readLibrary()).notes;
  expect(notes).toHaveLength(3);
  expect(notes.find((n) => n.id === map[plan.id])!.name).toBe("Plan for May");

  // A note deleted in the application is made again, and the map follows it.
  const lib = readLibrary();
  exportFolder(lib).notes = exportFolder(lib).notes.filter((n) => n.id !== map[trip.id]);
  writeLibrary(lib);
  expect(await exportToAppleNotes(scope, source, notesPorts)).toEqual({ created: 1, updated: 2, skippedHidden: 1, unmapped: 0 });
  const after = await readMap();
  expect(after[trip.id]).not.toBe(map[trip.id]);
  expect(exportFolder(readLibrary()).notes.map((n) => n.id)).toContain(after[trip.id]);

  // Automation refused: the permission text, and the map stays as it was.
  writeLibrary({ ...readLibrary(), denied: "Error: Not authorized to send Apple events to Notes. (-1743)" });
  await expect(exportToAppleNotes(scope, source, notesPorts)).rejects.toBe(
    "Quenlow needs permission to control Apple Notes. Grant it in System Settings \u203a Privacy & Security \u203a Automation, then try again.",
  );
  expect(await readMap()).toEqual(after);
});
