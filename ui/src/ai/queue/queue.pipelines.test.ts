// The queue with the build's own pipelines against the fake providers on a real migrated
// database: a capture event becomes a validated draft, a stalled provider stream ends the item
// as a failure, a folder import without a key fails at its first file. The host's bookmark
// command is a stand-in (the files helper's host command is not part of these tests).

import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { FakeAi } from "../../../../tools/fake-ai/server.mjs";
import { openTestDatabase, type TestDatabase } from "../../db/testing";
import { saveSlotConfig } from "../../services/aiSlot.service";
import {
  enqueueFolderImport,
  loadPersistedQueue,
  queueSaved,
  queueSnapshot,
  readClassificationRequest,
  enqueueClassification,
  refineItem,
  resetQueueForTests,
  retryItem,
  setQueueLimitsForTests,
} from "./queue";
import { proposedNode } from "../classifier/classifierTestSupport";
import { queuePipelines } from "./queuePipelines";
import { installQueuePipelines } from "./queuePipelinesReal";
import { resetEmbeddingQueueForTests } from "../embeddings/reembedQueue";
import { secretCommands, startFakeProviders, stopFakeProviders } from "../testSupport";

let fake: FakeAi;
let t: TestDatabase;
let notified: string[];
let bookmarks: string[];

beforeAll(async () => {
  fake = await startFakeProviders();
});
afterAll(() => stopFakeProviders(fake));

let secrets: ReturnType<typeof secretCommands>;

async function open(keys: Record<string, string>) {
  secrets = secretCommands(keys);
  t = await openTestDatabase({
    commands: {
      ...secrets.commands,
      file_bookmark_create: (a) => (bookmarks.push(String(a.path)), `bookmark-of:${a.path}`),
      "plugin:notification|is_permission_granted": () => true,
      "plugin:notification|request_permission": () => "granted",
      send_app_notification: (a) => (notified.push(`${a.title} | ${a.body}`), null),
    },
  });
  await saveSlotConfig({ slot: "classifier", providerId: "openai", modelId: "gpt-5-mini" });
  await saveSlotConfig({ slot: "embedder", providerId: "openai", modelId: "text-embedding-3-small" });
  installQueuePipelines();
  await loadPersistedQueue();
}

beforeEach(() => {
  notified = [];
  bookmarks = [];
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  vi.spyOn(console, "info").mockImplementation(() => undefined);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});
afterEach(async () => {
  await resetQueueForTests();
  await resetEmbeddingQueueForTests();
  queuePipelines.set(null);
  fake.reset();
  vi.restoreAllMocks();
  await t.close();
});

const primary = (name: string) => proposedNode({ isPrimary: true, name });

async function until(check: () => boolean, ms = 10_000) {
  const end = Date.now() + ms;
  while (!check()) {
    if (Date.now() > end) throw new Error(`timed out; queue: ${JSON.stringify(queueSnapshot())}`);
    await new Promise((r) => setTimeout(r, 10));
  }
  await queueSaved();
}

const event = {
  context: { kind: "app", appName: "Document Viewer", bundlePath: null, bundleId: null, windowTitle: "Plan", selectedText: null, document: { name: "Plan.pdf", path: "/home/me/Plan.pdf" } },
  guidelines: "",
  memoLimit: null,
};

describe("with the real pipelines", () => {
  it("turns a capture event into a draft with the captured document attached, and notifies", async () => {
    await open({ "aiProvider.openai.apiKey": "sk-test" });
    fake.script("openai", "chat", {
      content: JSON.stringify({ proposedNodes: [primary("Project plan")], proposedEdges: [], vocabularyGapLikely: false }),
    });
    const id = enqueueClassification(readClassificationRequest(event)!)!;
    await until(() => queueSnapshot()[0].status === "success");
    const item = queueSnapshot()[0];
    expect(item).toMatchObject({ id, kind: "classifier", label: "Plan.pdf", classifierModelId: "gpt-5-mini" });
    if (item.kind !== "classifier") throw new Error("kind");
    expect(item.draft?.proposedNodes[0]).toMatchObject({
      name: "Project plan",
      fileReference: { bookmark: "bookmark-of:/home/me/Plan.pdf", path: "/home/me/Plan.pdf" },
    });
    expect(item.timings?.llmRounds).toHaveLength(1);
    expect(notified).toEqual(["Classification ready | Plan.pdf - 1 memo, 0 links"]);
    const row = t.sqlite.prepare("SELECT payload FROM draft_queue WHERE id = ?").get(id) as { payload: string };
    expect(JSON.parse(row.payload).status).toBe("success");

    // Refining sends the prior draft and the note, and replaces the draft.
    fake.script("openai", "chat", {
      content: JSON.stringify({ proposedNodes: [primary("Plan, revised")], proposedEdges: [], vocabularyGapLikely: false }),
    });
    refineItem(id, "Shorter name");
    expect(queueSnapshot()[0].status).toBe("running");
    await until(() => queueSnapshot()[0].status === "success");
    const prompt = fake.requests.filter((r) => r.kind === "chat").at(-1)!.body.messages.find((m: { role: string }) => m.role === "user").content;
    expect(prompt).toContain("Shorter name");
    expect(prompt).toContain('"Project plan"');
    expect(queueSnapshot()[0]).toMatchObject({ draft: { proposedNodes: [{ name: "Plan, revised" }] } });
  });

  it("ends a run whose provider stream stalls as a failure instead of running on", async () => {
    await open({ "aiProvider.openai.apiKey": "sk-test" });
    setQueueLimitsForTests({ stallMs: 300 });
    fake.script("openai", "chat", { stall: true });
    enqueueClassification(readClassificationRequest(event)!);
    await until(() => queueSnapshot()[0].status === "error");
    expect(queueSnapshot()[0]).toMatchObject({
      title: "Classification stalled",
      detail: expect.stringContaining("Retry to run it again."),
    });
    expect(notified).toEqual(["Classification failed | Plan.pdf - Classification stalled"]);
  });

  it("fails a capture with no AI set up as not configured, and Retry classifies it once a key and model are set", async () => {
    await open({});
    t.sqlite.exec("DELETE FROM ai_slot");
    const id = enqueueClassification(readClassificationRequest(event)!)!;
    await until(() => queueSnapshot()[0].status === "error");
    expect(queueSnapshot()[0]).toMatchObject({
      id,
      title: "Classifier not configured",
      detail: "No provider or model is selected for the classifier.",
      hint: "Open Settings → AI providers and pick a provider and model for the classifier.",
    });
    await saveSlotConfig({ slot: "classifier", providerId: "openai", modelId: "gpt-5-mini" });
    await saveSlotConfig({ slot: "embedder", providerId: "openai", modelId: "text-embedding-3-small" });
    secrets.values.set("aiProvider.openai.apiKey", "sk-now");
    fake.script("openai", "chat", { content: JSON.stringify({ proposedNodes: [primary("Project plan")], proposedEdges: [], vocabularyGapLikely: false }) });
    retryItem(id);
    await until(() => queueSnapshot()[0].status === "success");
    expect(queueSnapshot()[0]).toMatchObject({ id, draft: { proposedNodes: [{ name: "Project plan" }] } });
    expect(queueSnapshot()[0]).not.toHaveProperty("title");
  });

  it("fails a capture whose workspace base address is not confirmed here with its own title and hint", async () => {
    await open({ "aiProvider.openai.apiKey": "sk-test" });
    await saveSlotConfig({ slot: "classifier", providerId: "openai", modelId: "gpt-5-mini", baseUrl: "https://llm.example.test/v1" });
    enqueueClassification(readClassificationRequest(event)!);
    await until(() => queueSnapshot()[0].status === "error");
    expect(queueSnapshot()[0]).toMatchObject({
      title: "OpenAI address not confirmed",
      detail:
        'The OpenAI base address "https://llm.example.test/v1" comes from the workspace and has not been confirmed on this computer, so no key was sent there.',
      hint: "Open Settings → AI providers and confirm the address if you trust it.",
    });
    expect(fake.requests).toEqual([]);
  });

  it("fails a folder import at its first file when the classifier has no key", async () => {
    await open({});
    enqueueFolderImport([
      { path: "/docs/a.txt", name: "a.txt", ext: "txt", depth: 0 },
      { path: "/docs/b.txt", name: "b.txt", ext: "txt", depth: 0 },
    ]);
    await until(() => queueSnapshot()[0].status === "error");
    expect(queueSnapshot()[0]).toMatchObject({ kind: "folder-import", title: "Missing API key for the classifier", progress: { processed: 0, total: 2 } });
    expect(bookmarks).toEqual(["/docs/a.txt"]);
    expect(fake.requests).toEqual([]);
  });

  it("classifies each file of a folder import once, in order", async () => {
    await open({ "aiProvider.openai.apiKey": "sk-test" });
    fake.script(
      "openai",
      "chat",
      { content: JSON.stringify({ proposedNodes: [primary("ignored name")], proposedEdges: [], vocabularyGapLikely: false }) },
      { status: 400 },
    );
    enqueueFolderImport([
      { path: "/docs/Plan.PDF", name: "Plan.PDF", ext: "pdf", depth: 0 },
      { path: "/docs/notes.md", name: "notes.md", ext: "md", depth: 1 },
    ]);
    await until(() => queueSnapshot()[0].status === "success");
    const item = queueSnapshot()[0];
    if (item.kind !== "folder-import") throw new Error("kind");
    expect(item.progress).toEqual({ processed: 2, total: 2 });
    expect(item.draft?.proposedNodes.map((n) => [n.tempId, n.name, n.isPrimary, n.searchTerms])).toEqual([
      ["f0_0", "Plan", true, ["pdf"]],
      ["f1_0", "notes", false, ["md"]],
    ]);
    expect(item.classifierModelId).toBe("gpt-5-mini");
    expect(notified).toEqual(["Classification ready | Folder import · 2 files - 2 memos, 0 links"]);
  });
});
