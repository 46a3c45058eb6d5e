// Saving the queue when the page dies at any statement of a save: the table holds either the
// rows before the change or the rows after it, never a mix. The "kill" is a seam in this test:
// from a chosen statement on, the bridge answers nothing and the connection is closed without a
// commit, as the host does when the page's process is gone. The database is a real file.

import Database from "better-sqlite3";
import { copyFileSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { closeDatabase, openDatabase } from "../db/database";
import { fakeBridge, migrationFiles, type FakeBridge, type Sqlite } from "../db/testing";
import { setBridgeForTests } from "../ipc";
import { proposedMemo } from "../drafts/testSupport";
import type { DraftClassification } from "./classifierTypes";
import { discardItem, enqueueAgentDraft, loadPersistedQueue, queueSaved, queueSnapshot, replaceItemDraft, resetQueueForTests } from "./queue";

const NOTIFY = {
  send_app_notification: () => null,
  "plugin:notification|is_permission_granted": () => false,
  "plugin:notification|request_permission": () => "denied",
};

const draft = (name: string): DraftClassification => ({ proposedNodes: [proposedMemo("a", { name, isPrimary: true })], proposedEdges: [], vocabularyGapLikely: false });

let sqlite: Sqlite | null = null;
const folder = mkdtempSync(join(tmpdir(), "queue-save-"));
let template: string | null = null;
let files = 0;

function freshFile(): string {
  if (!template) {
    template = join(folder, "template.db");
    const setup = new Database(template);
    for (const m of migrationFiles()) setup.exec(m.sql);
    setup.close();
  }
  const file = join(folder, `w${++files}.db`);
  copyFileSync(template, file);
  return file;
}

async function openPage(file: string): Promise<FakeBridge> {
  await resetQueueForTests();
  await closeDatabase();
  sqlite = new Database(file);
  sqlite.pragma("synchronous = OFF");
  const bridge = fakeBridge(sqlite, { commands: NOTIFY });
  setBridgeForTests(bridge);
  await openDatabase();
  await loadPersistedQueue();
  return bridge;
}

async function closePage(): Promise<void> {
  await resetQueueForTests();
  await closeDatabase();
  setBridgeForTests(null);
  sqlite?.close(); // what was not committed is gone, as after a kill
  sqlite = null;
}

const settle = async () => {
  for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 0));
  await queueSaved();
};

/** The SQL calls the page makes from now on; from call `at` on the page is gone. `ranFirst`: call `at` itself reached the database. */
function watch(bridge: FakeBridge, at: number, ranFirst: boolean) {
  const state = { calls: [] as string[], dead: false };
  const invoke = bridge.invoke.bind(bridge);
  bridge.invoke = async (cmd, args) => {
    if (state.dead) throw "page closed";
    if (cmd === "plugin:sql|execute" || cmd === "plugin:sql|select") {
      state.calls.push(String(args?.query ?? ""));
      if (state.calls.length === at) {
        state.dead = true;
        if (ranFirst) await invoke(cmd, args);
        throw "page closed";
      }
    }
    return invoke(cmd, args);
  };
  return state;
}

function tableOf(file: string): Map<string, string> {
  const check = new Database(file, { readonly: true });
  const rows = check.prepare("SELECT id, payload FROM draft_queue").all() as { id: string; payload: string }[];
  check.close();
  return new Map(rows.map((r) => [r.id, r.payload]));
}

const listed = () => new Map(queueSnapshot().map((item) => [item.id, JSON.stringify(item)]));

/**
 * 120 stored drafts; then in one change two are discarded, one is revised and 110 arrive, so
 * the save deletes and writes rows over several statements. Answers the table before and the
 * list after the change, and the SQL calls the save made.
 */
async function changeAndKill(file: string, at: number, ranFirst: boolean) {
  const bridge = await openPage(file);
  const ids = Array.from({ length: 120 }, (_, i) => enqueueAgentDraft({ agentName: "A", sourceNote: null, draft: draft(`Stored ${i}`) }));
  await settle();
  const before = tableOf(file);
  const seam = watch(bridge, at, ranFirst);
  discardItem(ids[3]);
  discardItem(ids[70]);
  replaceItemDraft(ids[10], draft("Revised"));
  for (let i = 0; i < 110; i++) enqueueAgentDraft({ agentName: "B", sourceNote: null, draft: draft(`Arrived ${i}`) });
  const after = listed();
  await settle();
  const dead = seam.dead;
  await closePage();
  return { before, after, calls: seam.calls, dead };
}

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});
afterEach(async () => {
  await closePage();
  vi.restoreAllMocks();
});

describe("saving the queue while the page dies", () => {
  it("leaves the table as it was before the change or as it is after it, with the kill at every statement", async () => {
    const calm = await changeAndKill(freshFile(), Number.MAX_SAFE_INTEGER, false);
    expect(calm.dead).toBe(false);
    expect(calm.calls.filter((q) => /^insert/i.test(q)).length).toBeGreaterThan(1);
    const commitAt = calm.calls.findIndex((q) => /^COMMIT/i.test(q)) + 1;
    expect(commitAt).toBeGreaterThan(0);
    for (let at = 1; at <= calm.calls.length; at++) {
      for (const ranFirst of [false, true]) {
        const file = freshFile();
        const run = await changeAndKill(file, at, ranFirst);
        const table = tableOf(file);
        const context = `kill at ${at} (${run.calls[at - 1]?.slice(0, 30)})${ranFirst ? " after it ran" : ""}`;
        const committed = at > commitAt || (at === commitAt && ranFirst);
        const expected = committed ? run.after : run.before;
        expect([...table].sort(), context).toEqual([...expected].sort());
      }
    }
    // Without a kill the table mirrors the whole list.
    const file = freshFile();
    const run = await changeAndKill(file, Number.MAX_SAFE_INTEGER, false);
    expect([...tableOf(file)].sort()).toEqual([...run.after].sort());
  }, 120_000);

  it("costs what changed: a discard from a long queue deletes one row and writes none", async () => {
    const file = freshFile();
    const bridge = await openPage(file);
    const ids = Array.from({ length: 500 }, (_, i) => enqueueAgentDraft({ agentName: "A", sourceNote: null, draft: draft(`Stored ${i}`) }));
    await settle();
    const seam = watch(bridge, Number.MAX_SAFE_INTEGER, false);
    discardItem(ids[250]);
    await settle();
    expect(seam.calls.map((q) => q.split(" ")[0].toUpperCase())).toEqual(["BEGIN", "DELETE", "COMMIT"]);
    expect(tableOf(file).size).toBe(499);
    expect(tableOf(file).has(ids[250])).toBe(false);
  });
});
