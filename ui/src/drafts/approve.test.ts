// Approving drafts when the page dies at any moment: each draft ends either written into the
// graph or still queued, never both and never lost. The "kill" is a seam of the tests
// (queueCrashTestSupport.ts): from a chosen statement on, the bridge answers nothing, and the
// connection is closed without a commit, as the host does when the page's process is gone.
// The database is a real file.

import Database from "better-sqlite3";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { enqueueAgentDraft, queueSaved, queueSnapshot, resetQueueForTests } from "../ai/queue/queue";
import { closePage, killAt, openPage, workspaceFiles } from "../ai/queue/queueCrashTestSupport";
import { fillDraftQueue } from "../ai/queue/queueFeature";
import { approveDraft } from "./approve";
import { draftQueue } from "../app/draftQueue";
import { proposedMemo } from "./testSupport";
import type { DraftClassification } from "./types";

/** A migrated workspace file with one link type. */
const freshFile = workspaceFiles("approve-", "INSERT INTO edge_type (id, name, color_hex, created_at, updated_at) VALUES ('about', 'about', '#f97316', 0, 0)");

const draftNamed = (n: number): DraftClassification => ({
  proposedNodes: [proposedMemo("a", { name: `Draft ${n}`, isPrimary: true }), proposedMemo("b", { name: `Draft ${n} source` })],
  proposedEdges: [{ fromRef: { kind: "temp", tempId: "a" }, toRef: { kind: "temp", tempId: "b" }, edgeTypeId: "about", rationale: null }],
  vocabularyGapLikely: false,
});

/** Queues `count` agent drafts, approves them all at once (as quick clicks do) and kills the page at statement `at`. */
async function approveAndKill(file: string, count: number, at: number, ranFirst: boolean) {
  const bridge = await openPage(file);
  fillDraftQueue();
  const ids = Array.from({ length: count }, (_, i) => enqueueAgentDraft({ agentName: "A", sourceNote: null, draft: draftNamed(i) }));
  await queueSaved();
  const kill = killAt(bridge, at, ranFirst);
  const queue = draftQueue.get();
  const drafts = new Map(queueSnapshot().map((item) => [item.id, item]));
  await Promise.allSettled(ids.map((id) => approveDraft(queue, id, (drafts.get(id) as { draft: DraftClassification }).draft, null)));
  for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 0));
  await queueSaved();
  const statements = kill.statements();
  const died = kill.dead;
  await closePage();
  return { ids, statements, died };
}

/** For each draft: how many of its memos exist, and whether its queue row does. */
function stateOf(file: string, ids: readonly string[]) {
  const check = new Database(file, { readonly: true });
  const memos = (n: number) => (check.prepare("SELECT count(*) AS c FROM node WHERE name = ?").get(`Draft ${n}`) as { c: number }).c;
  const queued = new Set((check.prepare("SELECT id FROM draft_queue").all() as { id: string }[]).map((r) => r.id));
  const out = ids.map((id, n) => ({ n, memos: memos(n), queued: queued.has(id) }));
  check.close();
  return out;
}

function expectEitherOr(states: ReturnType<typeof stateOf>, context: string) {
  for (const s of states) {
    expect(s.memos <= 1, `${context}: draft ${s.n} written twice`).toBe(true);
    expect(s.memos === 1 ? !s.queued : s.queued, `${context}: draft ${s.n} memos=${s.memos} queued=${s.queued}`).toBe(true);
  }
}

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});
afterEach(async () => {
  await resetQueueForTests();
  draftQueue.clear();
  vi.restoreAllMocks();
  await closePage();
});

describe("approving while the page dies", () => {
  it("leaves each of three drafts either written or queued, with the kill at every statement", async () => {
    const calm = await approveAndKill(freshFile(), 3, Number.MAX_SAFE_INTEGER, false);
    expect(calm.died).toBe(false);
    for (let at = 1; at <= calm.statements; at++) {
      for (const ranFirst of [false, true]) {
        const file = freshFile();
        const run = await approveAndKill(file, 3, at, ranFirst);
        expectEitherOr(stateOf(file, run.ids), `kill at ${at}${ranFirst ? " (after it ran)" : ""}`);
      }
    }
  }, 120_000);

  it("keeps a run of 200 approvals either written or queued wherever it dies, and approving the rest after the restart writes each once", async () => {
    const calm = await approveAndKill(freshFile(), 200, Number.MAX_SAFE_INTEGER, false);
    const points = Array.from({ length: 6 }, (_, i) => Math.max(1, Math.round(((i + 0.5) * calm.statements) / 6)));
    for (const [index, at] of points.entries()) {
      const file = freshFile();
      const run = await approveAndKill(file, 200, at, at % 2 === 0);
      const states = stateOf(file, run.ids);
      expectEitherOr(states, `kill at ${at} of ${calm.statements}`);

      // The restart: what is still queued is approved again; nothing is written twice.
      if (index % 3 !== 0) continue;
      await openPage(file);
      fillDraftQueue();
      const left = queueSnapshot();
      expect(left.length).toBe(states.filter((s) => s.queued).length);
      for (const item of left) await approveDraft(draftQueue.get(), item.id, (item as { draft: DraftClassification }).draft, null);
      await queueSaved();
      await closePage();
      for (const s of stateOf(file, run.ids)) expect([s.n, s.memos, s.queued]).toEqual([s.n, 1, false]);
    }
  }, 300_000);
});
