// The classification queue on a real migrated database: de-duplication, the launch load and
// its merge, saves that lose nothing when the page dies half-way, stalled runs, batches and
// notifications. The pipelines are stand-ins the test resolves by hand, so a run can be held
// "running" across a reload.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CapturedContext } from "../../services/capturedContext";
import { openTestDatabase, type TestDatabase } from "../../db/testing";
import type { ClassificationResult, DraftClassification, Timings } from "../../services/ai/classifierTypes";
import { AiSlotNotConfiguredException } from "../../services/ai/errors";
import {
  contextKey,
  discardItem,
  enqueueAgentDraft,
  enqueueAgentEdits,
  enqueueClassification,
  enqueueReclassifyBatch,
  loadPersistedQueue,
  queueSaved,
  queueSnapshot,
  refineItem,
  resetQueueForTests,
  retryItem,
  setQueueLimitsForTests,
  writeNotifyOnDraftReady,
} from "./queue";
import { queuePipelines, type QueuePipelines } from "./queuePipelines";
import { proposedMemo } from "../../drafts/testSupport";

const tab = (url: string, title = "A page"): CapturedContext => ({
  kind: "browser-tab",
  appName: "Chromium",
  url,
  title,
  extraction: { kind: "generic" },
});

const TIMINGS: Timings = {
  totalMs: 1,
  phases: { pullPoolsMs: 0, loadEmbeddingsMs: 0, preRetrievalEmbedMs: null, candidateHydrationMs: null, llmLoopTotalMs: 1, validateMs: 0 },
  llmRounds: [],
  tokenUsage: null,
};

const memo = (tempId: string, name: string, isPrimary = false) => proposedMemo(tempId, { name, isPrimary });

const DRAFT: DraftClassification = {
  proposedNodes: [memo("p", "Espresso", true), memo("b", "Bar")],
  proposedEdges: [{ fromRef: { kind: "temp", tempId: "p" }, toRef: { kind: "temp", tempId: "b" }, edgeTypeId: "e", rationale: null }],
  vocabularyGapLikely: false,
};

/** A classifier stand-in whose runs the test settles one by one. */
function heldClassifier() {
  const runs: { resolve(r: ClassificationResult): void; reject(e: unknown): void; signal?: AbortSignal; activity?: (l: string) => void }[] = [];
  const classifyCapture: QueuePipelines["classifyCapture"] = (input) =>
    new Promise((resolve, reject) => runs.push({ resolve, reject, signal: input.signal, activity: input.onActivity }));
  const succeed = (i = runs.length - 1) =>
    runs[i].resolve({ draft: DRAFT, timings: TIMINGS, classifierModelId: "gpt-5-mini", unsearchableMemoCount: 0 });
  return { runs, classifyCapture, succeed };
}

interface Notified {
  title: string;
  body: string;
}

let t: TestDatabase;
let notified: Notified[];
let permission: { granted: boolean; answer: string };

async function open(options: Parameters<typeof openTestDatabase>[0] = {}) {
  t = await openTestDatabase({
    ...options,
    commands: {
      "plugin:notification|is_permission_granted": () => permission.granted,
      "plugin:notification|request_permission": () => permission.answer,
      send_app_notification: (a) => {
        notified.push({ title: String(a.title), body: String(a.body) });
        return null;
      },
      ...options.commands,
    },
  });
}

const rows = () =>
  t.sqlite.prepare("SELECT id, payload FROM draft_queue ORDER BY queued_at DESC").all() as { id: string; payload: string }[];
const settle = async () => {
  for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 0));
  await queueSaved();
};

beforeEach(async () => {
  notified = [];
  permission = { granted: true, answer: "granted" };
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});
afterEach(async () => {
  await resetQueueForTests();
  queuePipelines.set(null);
  vi.restoreAllMocks();
  await t?.close();
});

describe("adding", () => {
  it("ignores a capture of the same page while the first runs, and takes it again once it finished", async () => {
    await open();
    const held = heldClassifier();
    queuePipelines.set({ classifyCapture: held.classifyCapture });
    await loadPersistedQueue();
    const first = enqueueClassification({ context: tab("https://x.test/a"), guidelines: "", memoLimit: null });
    expect(enqueueClassification({ context: tab("https://x.test/a"), guidelines: "again", memoLimit: 2 })).toBeUndefined();
    // Another title is another capture.
    expect(enqueueClassification({ context: tab("https://x.test/a", "Other"), guidelines: "", memoLimit: null })).toBeDefined();
    expect(queueSnapshot()).toHaveLength(2);
    held.succeed(0);
    await settle();
    expect(queueSnapshot().find((i) => i.id === first)).toMatchObject({ status: "success", draft: DRAFT, classifierModelId: "gpt-5-mini" });
    expect(enqueueClassification({ context: tab("https://x.test/a"), guidelines: "", memoLimit: null })).toBeDefined();
    expect(queueSnapshot()).toHaveLength(3);
  });

  it.each([
    [{ agentName: "Claude", draft: DRAFT }, "Espresso", "Draft from Claude", "Espresso - 2 memos, 1 link"],
    [{ agentName: "Claude", draft: { proposedNodes: [memo("a", "Loose")], proposedEdges: [] } }, "Claude", "Draft from Claude", "Claude - 1 memo, 0 links"],
  ])("labels an agent draft by its primary memo, else by the agent (%#)", async (input, label, title, body) => {
    await open();
    enqueueAgentDraft({ ...input, sourceNote: null });
    await settle();
    expect(queueSnapshot()[0]).toMatchObject({ kind: "agent", status: "success", label });
    expect(notified).toEqual([{ title, body }]);
  });

  it.each([
    [1, 2, "Claude edited 1 memo + 2 links", "1 memo, 2 link ops"],
    [2, 0, "Claude edited 2 memos", "2 memos, 0 link ops"],
    [0, 1, "Claude edited 1 link", "0 memos, 1 link op"],
    [0, 0, "Claude", "0 memos, 0 link ops"],
  ])("labels agent edits of %i memos and %i links", async (memos, links, label, body) => {
    await open();
    const edit = { memoId: "m", addTagIds: [], removeTagIds: [], addSearchTerms: [], removeSearchTerms: [] };
    enqueueAgentEdits({
      agentName: "Claude",
      sourceNote: null,
      editDraft: {
        memoEdits: Array.from({ length: memos }, () => edit),
        addLinks: Array.from({ length: links }, () => ({ fromMemoId: "a", toMemoId: "b", edgeTypeId: "e", rationale: null })),
        removeLinks: [],
        rationale: null,
      },
    });
    await settle();
    expect(queueSnapshot()[0].label).toBe(label);
    expect(notified).toEqual([{ title: "Edits from Claude", body }]);
  });
});

describe("launch load and saves", () => {
  it("turns unfinished runs into Interrupted errors after a reload, and keeps finished drafts", async () => {
    await open();
    const held = heldClassifier();
    queuePipelines.set({ classifyCapture: held.classifyCapture });
    await loadPersistedQueue();
    enqueueAgentDraft({ agentName: "Claude", sourceNote: null, draft: DRAFT });
    const running = enqueueClassification({ context: tab("https://x.test/run"), guidelines: "", memoLimit: 3 })!;
    held.runs[0].activity?.("Drafting memo “Espresso”");
    await settle();
    t.sqlite.prepare("INSERT INTO draft_queue (id, payload, queued_at, updated_at) VALUES ('bad', '{}', 1, 1), ('worse', 'not json', 2, 2)").run();

    // The page reloads: the queue starts empty and reads the table.
    await resetQueueForTests();
    await loadPersistedQueue();
    const items = queueSnapshot();
    expect(items.map((i) => i.kind)).toEqual(["classifier", "agent"]);
    expect(items[0]).toMatchObject({
      id: running,
      status: "error",
      title: "Interrupted",
      detail: "This classification was still running when the app quit. Retry to run it again.",
      memoLimit: 3,
    });
    expect(items[0]).not.toHaveProperty("hint");
    expect(items[1]).toMatchObject({ kind: "agent", status: "success" });
    await settle();
    // Rows that do not read stay as they are; the interrupted item is stored as an error.
    expect(rows().map((r) => r.id).sort()).toEqual(["bad", "worse", running, items[1].id].sort());
    expect(JSON.parse(rows().find((r) => r.id === running)!.payload).status).toBe("error");

    // Retry runs it again from its stored inputs.
    retryItem(running);
    expect(queueSnapshot()[0].status).toBe("running");
    held.succeed();
    await settle();
    expect(queueSnapshot()[0]).toMatchObject({ status: "success", draft: DRAFT });
    expect(queueSnapshot()[0]).not.toHaveProperty("title");
  });

  it("keeps an agent draft that arrives while the launch load still reads the table", async () => {
    // The stored queue, then a page whose read of it is slow.
    let release: () => void = () => undefined;
    const gate = new Promise<void>((r) => (release = r));
    await open();
    const old = { id: "old-1", kind: "agent", label: "Old", agentName: "A", sourceNote: null, draft: DRAFT, queuedAt: 5, status: "success" };
    t.sqlite.prepare("INSERT INTO draft_queue VALUES (?, ?, 5, 5)").run("old-1", JSON.stringify(old));
    const select = t.bridge.invoke.bind(t.bridge);
    t.bridge.invoke = async (cmd, args) => {
      if (cmd === "plugin:sql|select" && String(args?.query).includes("draft_queue")) await gate;
      return select(cmd, args);
    };
    const loading = loadPersistedQueue();
    const fresh = enqueueAgentDraft({ agentName: "Claude", sourceNote: null, draft: DRAFT });
    await new Promise((r) => setTimeout(r, 10));
    // Nothing was saved yet: the save waits for the load.
    expect(rows().map((r) => r.id)).toEqual(["old-1"]);
    release();
    await loading;
    await settle();
    expect(queueSnapshot().map((i) => i.id)).toEqual([fresh, "old-1"]);
    expect(rows().map((r) => r.id).sort()).toEqual([fresh, "old-1"].sort());
  });

  it("rewrites only the changed item when a run reports progress", async () => {
    await open();
    const held = heldClassifier();
    queuePipelines.set({ classifyCapture: held.classifyCapture });
    await loadPersistedQueue();
    for (let i = 0; i < 5; i++) enqueueAgentDraft({ agentName: `A${i}`, sourceNote: null, draft: DRAFT });
    enqueueClassification({ context: tab("https://x.test/p"), guidelines: "", memoLimit: null });
    await settle();
    const written: number[] = [];
    const execute = t.bridge.invoke.bind(t.bridge);
    t.bridge.invoke = async (cmd, args) => {
      if (cmd === "plugin:sql|execute" && /insert into "draft_queue"/i.test(String(args?.query)))
        written.push((args!.values as unknown[]).length / 4);
      return execute(cmd, args);
    };
    held.runs[0].activity?.("Searching your graph");
    await settle();
    held.runs[0].activity?.("Reading a memo");
    await settle();
    expect(written).toEqual([1, 1]);
  });

  it("loses nothing when the page dies between the statements of a save", async () => {
    const { mkdtempSync } = await import("node:fs");
    const { join } = await import("node:path");
    const { tmpdir } = await import("node:os");
    const Database = (await import("better-sqlite3")).default;
    const { fakeBridge, migrationFiles } = await import("../../db/testing");
    const { setBridgeForTests } = await import("../../ipc");
    const { openDatabase, closeDatabase } = await import("../../db/database");
    const file = join(mkdtempSync(join(tmpdir(), "queue-")), "quenlow.db");
    const sqlite = new Database(file);
    for (const m of migrationFiles()) sqlite.exec(m.sql);
    const bridge = fakeBridge(sqlite, { commands: { send_app_notification: () => null, "plugin:notification|is_permission_granted": () => false, "plugin:notification|request_permission": () => "denied" } });
    setBridgeForTests(bridge);
    await closeDatabase();
    await openDatabase();
    t = { sqlite, bridge, state: { available: true, openError: null }, close: async () => undefined } as TestDatabase;

    await loadPersistedQueue();
    const ids = [0, 1, 2].map((i) => enqueueAgentDraft({ agentName: `A${i}`, sourceNote: null, draft: DRAFT }));
    await settle();
    expect(rows()).toHaveLength(3);

    // From the next statement after the save's first one, the page is gone: nothing answers,
    // nothing is rolled back by the page; the host closes the connection.
    let statements = 0;
    let dead = false;
    const invoke = bridge.invoke.bind(bridge);
    bridge.invoke = async (cmd, args) => {
      if (cmd === "plugin:sql|execute" && !/^BEGIN/i.test(String(args?.query))) statements++;
      if (statements > 1) dead = true;
      if (dead) throw "page closed";
      return invoke(cmd, args);
    };
    discardItem(ids[0]);
    enqueueAgentDraft({ agentName: "Late", sourceNote: null, draft: DRAFT });
    await settle();
    expect(dead).toBe(true);
    sqlite.close();

    const reopened = new Database(file);
    const after = reopened.prepare("SELECT id FROM draft_queue").all() as { id: string }[];
    reopened.close();
    expect(after.map((r) => r.id).sort()).toEqual([...ids].sort());
    setBridgeForTests(null);
    await closeDatabase();
    t = undefined as unknown as TestDatabase;
  });
});

describe("runs", () => {
  it("ends a run that shows no progress with a clear failure, and drops its late answer", async () => {
    await open();
    const held = heldClassifier();
    queuePipelines.set({ classifyCapture: held.classifyCapture });
    setQueueLimitsForTests({ stallMs: 40 });
    await loadPersistedQueue();
    const id = enqueueClassification({ context: tab("https://x.test/slow"), guidelines: "", memoLimit: null })!;
    await new Promise((r) => setTimeout(r, 80));
    await settle();
    expect(queueSnapshot()[0]).toMatchObject({ id, status: "error", title: "Classification stalled" });
    expect(held.runs[0].signal?.aborted).toBe(true);
    held.succeed(0);
    await settle();
    expect(queueSnapshot()[0].status).toBe("error");
    expect(notified.map((n) => n.title)).toEqual(["Classification failed"]);
  });

  it("describes a missing key on the item and offers nothing but a retry", async () => {
    await open();
    queuePipelines.set({ classifyCapture: async () => Promise.reject(new AiSlotNotConfiguredException("classifier", "apiKey")) });
    await loadPersistedQueue();
    const id = enqueueClassification({ context: tab("https://x.test/k"), guidelines: "", memoLimit: null })!;
    await settle();
    expect(queueSnapshot()[0]).toMatchObject({
      status: "error",
      title: "Missing API key for the classifier",
      hint: "Open Settings → AI providers and paste a key for the classifier.",
    });
    refineItem(id, "more"); // not a finished draft: nothing happens
    expect(queueSnapshot()[0].status).toBe("error");
  });

  it("runs a batch one group after the other, newest first on the list, skipping a discarded group", async () => {
    await open();
    const order: string[] = [];
    const waits: (() => void)[] = [];
    queuePipelines.set({
      reclassifyMemos: async ({ memoIds }) => {
        order.push(memoIds[0]);
        await new Promise<void>((r) => waits.push(r));
        return { editDraft: { memoEdits: [], addLinks: [], removeLinks: [], rationale: "ok" }, timings: TIMINGS, classifierModelId: "m" };
      },
    });
    await loadPersistedQueue();
    const [g1, g2, g3] = enqueueReclassifyBatch([
      { label: "one", memoIds: ["a"] },
      { label: "two", memoIds: ["b"] },
      { label: "three", memoIds: ["c"] },
    ]);
    expect(queueSnapshot().map((i) => i.label)).toEqual(["three", "two", "one"]);
    await settle();
    discardItem(g2);
    waits.shift()!();
    await settle();
    waits.shift()!();
    await settle();
    expect(order).toEqual(["a", "c"]);
    expect(queueSnapshot().map((i) => [i.id, i.status])).toEqual([
      [g3, "success"],
      [g1, "success"],
    ]);
    expect(notified.map((n) => n.title)).toEqual(["Reclassification ready", "Reclassification ready"]);
  });
});

describe("notifications", () => {
  it.each([
    ["on, granted", "true", { granted: true, answer: "granted" }, ["Classification ready"], ["Classification failed"]],
    ["off", "false", { granted: true, answer: "granted" }, [], ["Classification failed"]],
    ["asked and allowed", "true", { granted: false, answer: "granted" }, ["Classification ready"], ["Classification failed"]],
    ["asked and refused", "true", { granted: false, answer: "denied" }, [], []],
  ])("%s", async (_case, setting, perm, onSuccess, onFailure) => {
    await open();
    permission = perm;
    await writeNotifyOnDraftReady(setting === "true");
    let fail = false;
    queuePipelines.set({
      classifyCapture: async () => {
        if (fail) throw new Error("boom");
        return { draft: DRAFT, timings: TIMINGS, classifierModelId: "m", unsearchableMemoCount: 0 };
      },
    });
    await loadPersistedQueue();
    enqueueClassification({ context: tab("https://x.test/n"), guidelines: "", memoLimit: null });
    await settle();
    expect(notified.map((n) => n.title)).toEqual(onSuccess);
    if (onSuccess.length) expect(notified[0].body).toBe("A page - 2 memos, 1 link");
    notified = [];
    fail = true;
    enqueueClassification({ context: tab("https://x.test/other"), guidelines: "", memoLimit: null });
    await settle();
    expect(notified.map((n) => n.title)).toEqual(onFailure);
    if (onFailure.length) expect(notified[0].body).toBe("A page - Classification failed");
  });
});

describe("context keys", () => {
  it.each<[CapturedContext, string]>([
    [tab("https://a", "T"), "browser-tab:https://a:T"],
    [{ kind: "app", appName: "Viewer", bundlePath: null, bundleId: null, windowTitle: null, selectedText: null, document: null }, "app:Viewer:"],
    [{ kind: "note", appName: "Notes", title: "N", body: null, folder: null, modifiedAt: "2026", locked: false }, "note:Notes:N:2026"],
    [{ kind: "mail", appName: "Mail", subject: "S", sender: null, recipient: null, dateReceived: null, body: null }, "mail:Mail:S:"],
    [{ kind: "self", appName: "Quenlow" }, "self:Quenlow"],
    [{ kind: "error", message: "no" }, "error:no"],
  ])("%#", (context, key) => {
    expect(contextKey(context)).toBe(key);
  });
});
