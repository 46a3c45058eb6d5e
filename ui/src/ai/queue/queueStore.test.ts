// Saving the queue when the page dies at any statement of a save: the table holds either the
// rows before the change or the rows after it, never a mix. The "kill" is a seam of the tests
// (queueCrashTestSupport.ts): from a chosen statement on, the bridge answers nothing and the
// connection is closed without a commit, as the host does when the page's process is gone.
// The database is a real file.

import Database from "better-sqlite3";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { proposedMemo } from "../../drafts/testSupport";
import type { DraftClassification } from "../../services/ai/classifierTypes";
import { discardItem, enqueueAgentDraft, queueSaved, queueSnapshot, replaceItemDraft } from "./queue";
import { closePage, killAt, openPage, workspaceFiles } from "./queueCrashTestSupport";

const draft = (name: string): DraftClassification => ({ proposedNodes: [proposedMemo("a", { name, isPrimary: true })], proposedEdges: [], vocabularyGapLikely: false });

const freshFile = workspaceFiles("queue-save-");

const settle = async () => {
  for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 0));
  await queueSaved();
};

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
  const seam = killAt(bridge, at, ranFirst);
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
    const seam = killAt(bridge, Number.MAX_SAFE_INTEGER, false);
    discardItem(ids[250]);
    await settle();
    expect(seam.calls.map((q) => q.split(" ")[0].toUpperCase())).toEqual(["BEGIN", "DELETE", "COMMIT"]);
    expect(tableOf(file).size).toBe(499);
    expect(tableOf(file).has(ids[250])).toBe(false);
  });
});
