// Vectors in node_embedding, the matrix search, and the re-embedding queue draining against
// the fake provider, on a real migrated database.

import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { FakeAi } from "../../../../tools/fake-ai/server.mjs";
import { fakeEmbedding } from "../../../../tools/fake-ai/server.mjs";
import { openTestDatabase, type TestDatabase } from "../../db/testing";
import { saveSlotConfig } from "../../services/aiSlot.service";
import { createNode, updateNode } from "../../services/node.service";
import {
  countUnsearchable,
  decodeVector,
  encodeVector,
  isWellFormedVector,
  loadEmbeddingMatrix,
  normalizeVector,
  storeEmbedding,
  topK,
  type EmbeddingMatrix,
} from "../../services/nodeEmbedding.service";
import { EmbedderException } from "../../services/ai/errors";
import {
  embeddingText,
  queueManyForEmbedding,
  queueMissingEmbeddings,
  queuedEmbeddingIds,
  resetEmbeddingQueueForTests,
  restoreEmbedding,
  waitForEmbeddingDrain,
} from "./reembedQueue";
import { secretCommands, startFakeProviders, stopFakeProviders } from "../testSupport";

const SMALL = "openai/text-embedding-3-small/v1";
let fake: FakeAi;
let t: TestDatabase;

beforeAll(async () => {
  fake = await startFakeProviders();
});
afterAll(() => stopFakeProviders(fake));
beforeEach(async () => {
  t = await openTestDatabase({ commands: secretCommands({ "aiProvider.openai.apiKey": "sk-test" }).commands });
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  vi.spyOn(console, "info").mockImplementation(() => undefined);
});
afterEach(async () => {
  await resetEmbeddingQueueForTests();
  fake.reset();
  vi.restoreAllMocks();
  await t.close();
});

const embedderSlot = (providerId: "openai" | "anthropic" = "openai") =>
  saveSlotConfig({ slot: "embedder", providerId, modelId: providerId === "openai" ? "text-embedding-3-small" : "x" });

function rows(): { node_id: string; embedder_id: string; dimensions: number; vector_base64: string }[] {
  return t.sqlite.prepare("SELECT * FROM node_embedding ORDER BY node_id").all() as never;
}

describe("vectors", () => {
  it("embeds a memo from its name, its note when not blank, and its search terms", () => {
    expect(embeddingText({ name: "Espresso", note: "  ", searchTerms: ["coffee", "ristretto"] })).toBe("Espresso\ncoffee, ristretto");
    expect(embeddingText({ name: "Lisbon", note: "Trams", searchTerms: [] })).toBe("Lisbon\nTrams");
  });

  it("stores vectors normalised and reads them back as one matrix", async () => {
    const a = await createNode({ name: "A" });
    const b = await createNode({ name: "B" });
    await storeEmbedding({ nodeId: a.id, embedderId: SMALL, vector: Float32Array.of(3, 4) });
    await storeEmbedding({ nodeId: b.id, embedderId: SMALL, vector: Float32Array.of(0, 2) });
    await storeEmbedding({ nodeId: b.id, embedderId: SMALL, vector: Float32Array.of(2, 0) });
    const m = await loadEmbeddingMatrix(SMALL);
    expect(m.dimensions).toBe(2);
    const row = (id: string) => Array.from(m.matrix.subarray(m.nodeIds.indexOf(id) * 2, m.nodeIds.indexOf(id) * 2 + 2));
    expect(row(a.id)).toEqual([Math.fround(0.6), Math.fround(0.8)]);
    expect(row(b.id)).toEqual([1, 0]);
    expect(await loadEmbeddingMatrix("other/v1")).toMatchObject({ dimensions: 0, nodeIds: [] });
  });

  it("refuses bad input, a zero vector, and stored values of the wrong size", async () => {
    await expect(storeEmbedding({ nodeId: "", embedderId: SMALL, vector: [1] as never })).rejects.toMatchObject({
      message: "Invalid embedding input",
      issues: [{ path: "nodeId" }, { path: "vector" }],
    });
    expect(() => normalizeVector(new Float32Array(3))).toThrow("Cannot normalize a zero-length vector");
    const short = Buffer.alloc(6140).toString("base64");
    expect(() => decodeVector(short, 1536)).toThrow("Vector byte length 6140 does not match expected dimensions 1536 (6144 bytes)");
  });

  it("reads only well-formed Base64 of the stored length", () => {
    const good = encodeVector(Float32Array.of(1, 2, 3)); // 12 bytes, 16 characters, no padding
    const cases: [string, boolean][] = [
      [good, true],
      // "Á" (U+00C1) and "Ł" (U+0141) share their low bits with "A": they are no digits.
      ["Á" + good.slice(1), false],
      ["Ł" + good.slice(1), false],
      [good.slice(0, 4) + " " + good.slice(5), false],
      [good.slice(0, 4) + "=" + good.slice(5), false],
      [good.slice(0, 3) + "=" + good.slice(4), false],
      [good.slice(0, 14) + "=A", false],
      [good.slice(0, 15) + "-", false],
    ];
    for (const [text, ok] of cases) {
      expect(isWellFormedVector(text, 3)).toBe(ok);
      if (ok) expect(Array.from(decodeVector(text, 3))).toEqual([1, 2, 3]);
      else expect(() => decodeVector(text, 3)).toThrow("Stored vector is not valid Base64");
    }
    // Padding: 2 components are 8 bytes, 12 characters ending in "=".
    const padded = encodeVector(Float32Array.of(1, 2));
    expect(padded.endsWith("=")).toBe(true);
    expect(Array.from(decodeVector(padded, 2))).toEqual([1, 2]);
  });

  it("reports vectors of two sizes under one embedder as a changed model", async () => {
    const a = await createNode({ name: "A" });
    const b = await createNode({ name: "B" });
    await storeEmbedding({ nodeId: a.id, embedderId: SMALL, vector: Float32Array.of(1, 0, 0) });
    await storeEmbedding({ nodeId: b.id, embedderId: SMALL, vector: Float32Array.of(1, 0) });
    const error = await loadEmbeddingMatrix(SMALL).catch((e) => e);
    expect(error).toBeInstanceOf(EmbedderException);
    expect(error.message).toBe(`Embedding dimensions mismatch for embedder "${SMALL}"`);
    expect(error.detail).toMatchObject({ stage: "dimensionsMismatch", dimensions: { expected: 3, actual: 2 } });
  });

  it("finds the best rows first, the earlier of equal scores first", () => {
    const scores = [0.9, 0.5, 0.9, 0.7];
    // Unit rows whose dot product with (1, 0) is each score.
    const matrix = Float32Array.from(scores.flatMap((s) => [s, Math.sqrt(1 - s * s)]));
    const m: EmbeddingMatrix = { embedderId: SMALL, dimensions: 2, nodeIds: ["a", "b", "c", "d"], matrix };
    expect(topK(m, [2, 0], 3).map((h) => h.nodeId)).toEqual(["a", "c", "d"]);
    expect(topK(m, [1, 0], 0)).toEqual([]);
    expect(() => topK(m, [1, 0, 0], 1)).toThrow("Query vector length 3 does not match embedding dimensions 2");
  });

  it("round-trips the encoding bit for bit", () => {
    const v = normalizeVector(Float32Array.from({ length: 7 }, (_, i) => i - 3.3));
    expect(Array.from(decodeVector(encodeVector(v), 7))).toEqual(Array.from(v));
  });
});

describe("re-embedding queue", () => {
  it("embeds queued memos with the embedder slot, each once", async () => {
    await embedderSlot();
    const espresso = await createNode({ name: "Espresso", searchTerms: ["coffee", "ristretto"] });
    const other = await createNode({ name: "Lisbon" });
    expect(await countUnsearchable(SMALL)).toBe(2);
    queueManyForEmbedding([espresso.id, other.id, espresso.id]);
    queueManyForEmbedding([espresso.id]);
    await waitForEmbeddingDrain();
    const embedded = fake.requests.filter((r) => r.kind === "embeddings");
    expect(embedded.map((r) => r.body.input)).toEqual([["Espresso\ncoffee, ristretto"], ["Lisbon"]]);
    const m = await loadEmbeddingMatrix(SMALL);
    const stored = m.matrix.subarray(m.nodeIds.indexOf(espresso.id) * 1536, m.nodeIds.indexOf(espresso.id) * 1536 + 1536);
    const expected = normalizeVector(Float32Array.from(fakeEmbedding("Espresso\ncoffee, ristretto", 1536)));
    expect(Array.from(stored)).toEqual(Array.from(expected));
    expect(await countUnsearchable(SMALL)).toBe(0);
  });

  it("stops on a refused key and keeps the queue for the next drain", async () => {
    await embedderSlot();
    const memos = await Promise.all(["A", "B", "C"].map((name) => createNode({ name })));
    fake.script("openai", "embeddings", { status: 401 });
    queueManyForEmbedding(memos.map((m) => m.id));
    await waitForEmbeddingDrain();
    expect(fake.requests).toHaveLength(1);
    expect(queuedEmbeddingIds()).toEqual(memos.map((m) => m.id));
    expect(rows()).toEqual([]);

    queueManyForEmbedding([]);
    await waitForEmbeddingDrain();
    expect(rows()).toHaveLength(3);
  });

  it("skips one memo's failure and goes on with the next", async () => {
    await embedderSlot();
    const [a, b] = await Promise.all(["A", "B"].map((name) => createNode({ name })));
    fake.script("openai", "embeddings", { status: 400 });
    queueManyForEmbedding([a.id, b.id]);
    await waitForEmbeddingDrain();
    expect(rows().map((r) => r.node_id)).toEqual([b.id]);
    expect(queuedEmbeddingIds()).toEqual([]);
  });

  it("pauses without an embedder and queues nothing for Anthropic", async () => {
    const a = await createNode({ name: "A" });
    queueManyForEmbedding([a.id]);
    await waitForEmbeddingDrain();
    expect(console.info).toHaveBeenCalledWith("[reembedQueue] Embedder slot not configured; pausing drain.");
    expect(queuedEmbeddingIds()).toEqual([a.id]);
    await resetEmbeddingQueueForTests();

    await embedderSlot("anthropic");
    t.bridge.calls.length = 0;
    await queueMissingEmbeddings();
    expect(queuedEmbeddingIds()).toEqual([]);
  });

  it("queues the visible memos that have no vector yet", async () => {
    await embedderSlot();
    const [a, b, hidden] = await Promise.all(["A", "B", "H"].map((name) => createNode({ name })));
    await storeEmbedding({ nodeId: a.id, embedderId: SMALL, vector: Float32Array.of(1) });
    t.sqlite.prepare("UPDATE node SET hidden = 1 WHERE id = ?").run(hidden.id);
    await queueMissingEmbeddings();
    await waitForEmbeddingDrain();
    expect(fake.requests.map((r) => r.body.input)).toEqual([["B"]]);
    expect(rows().map((r) => r.node_id).sort()).toEqual([a.id, b.id].sort());
  });
});

describe("restoring a hidden memo's vector", () => {
  const good = () => encodeVector(normalizeVector(Float32Array.from(fakeEmbedding("A", 1536))));

  it("puts back a vector of the current embedder as it was kept", async () => {
    await embedderSlot();
    const a = await createNode({ name: "A" });
    await resetEmbeddingQueueForTests();
    const kept = good();
    await restoreEmbedding(a.id, { embedderId: SMALL, dimensions: 1536, vectorBase64: kept });
    expect(rows()).toMatchObject([{ node_id: a.id, dimensions: 1536, vector_base64: kept }]);
    expect(queuedEmbeddingIds()).toEqual([]);
  });

  it.each([
    ["of another embedder", { embedderId: "openrouter/openai/text-embedding-3-small/v1", dimensions: 1536 }],
    ["whose bytes are short", { embedderId: SMALL, dimensions: 1536, vectorBase64: Buffer.alloc(6140).toString("base64") }],
    ["of another size", { embedderId: SMALL, dimensions: 3, vectorBase64: encodeVector(Float32Array.of(1, 0, 0)) }],
    ["that is not Base64", { embedderId: SMALL, dimensions: 1, vectorBase64: "%%%%%%%%" }],
  ])("queues the memo instead of storing a vector %s", async (_name, embedding) => {
    await embedderSlot();
    fake.script("openai", "embeddings", { status: 401, always: true });
    const a = await createNode({ name: "A" });
    await restoreEmbedding(a.id, { vectorBase64: good(), ...embedding });
    expect(rows()).toEqual([]);
    expect(queuedEmbeddingIds()).toContain(a.id);
    // The matrix stays loadable for everything else.
    await expect(loadEmbeddingMatrix(SMALL)).resolves.toMatchObject({ dimensions: 0 });
  });

  it("queues a memo that kept no vector", async () => {
    const a = await createNode({ name: "A" });
    await updateNode({ id: a.id, name: "A2" });
    await restoreEmbedding(a.id, null);
    expect(queuedEmbeddingIds()).toContain(a.id);
  });
});
