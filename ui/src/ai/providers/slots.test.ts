// Slot store, resolution with the key from the secret store, the factories and the base-address
// rule, on a real migrated database.

import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { ValidationException } from "../../core/errors";
import { openTestDatabase, type TestDatabase } from "../../db/testing";
import { getSecret, setSecret } from "../../host/secrets";
import { listSlots, readSlot, saveSlotConfig, type SlotConfig } from "../../services/aiSlot.service";
import { confirmBaseUrl, defaultBaseUrl } from "./endpoints";
import { buildEmbedderFromSlot, buildLlmFromSlot, buildReadyPair, embedderIdFor, resolveSlot, resolveSlots } from "./slots";
import { secretCommands, type SecretCommands } from "../testSupport";

let t: TestDatabase;
let secrets: SecretCommands;

beforeEach(async () => {
  secrets = secretCommands();
  t = await openTestDatabase({ commands: secrets.commands });
});
afterEach(() => t.close());

const key = (p: string) => `aiProvider.${p}.apiKey`;
const config = (over: Partial<SlotConfig>): SlotConfig => ({
  slot: "classifier",
  providerId: "openai",
  modelId: "gpt-5-mini",
  baseUrl: null,
  createdAt: new Date(),
  updatedAt: new Date(),
  ...over,
});

describe("secret wrappers", () => {
  it("store a value without its blanks and refuse blanks alone without asking the host", async () => {
    await setSecret("k", "  sk-abc \n");
    expect(secrets.values.get("k")).toBe("sk-abc");
    const before = t.bridge.calls.length;
    const error = await setSecret("k", "   ").catch((e) => e);
    expect(error).toBeInstanceOf(ValidationException);
    expect(error.issues).toEqual([{ path: "value", message: "Secret value cannot be empty" }]);
    expect(t.bridge.calls.length).toBe(before);
  });

  it("pass the host's error record on unchanged", async () => {
    const record = { code: "keyring_read", message: "Could not read keychain entry: locked" };
    secrets.failure = record;
    await expect(getSecret("k")).rejects.toEqual(record);
  });
});

describe("slot store", () => {
  it("stores the model trimmed and a blank base address as none, and updates in place", async () => {
    const saved = await saveSlotConfig({ slot: "embedder", providerId: "openai", modelId: "  text-embedding-3-small ", baseUrl: "   " });
    expect(saved).toMatchObject({ slot: "embedder", modelId: "text-embedding-3-small", baseUrl: null });
    await saveSlotConfig({ slot: "embedder", providerId: "openrouter", modelId: "openai/text-embedding-3-large" });
    expect(await listSlots()).toHaveLength(1);
    expect((await readSlot("embedder"))?.providerId).toBe("openrouter");
  });

  it("refuses bad input with one issue per problem", async () => {
    const error = await saveSlotConfig({ slot: "drafter" as never, providerId: "mistral" as never, modelId: " " }).catch((e) => e);
    expect(error).toBeInstanceOf(ValidationException);
    expect(error.message).toBe("Invalid AI slot config");
    expect(error.issues.map((i: { path: string }) => i.path).sort()).toEqual(["modelId", "providerId", "slot"]);
    expect(error.issues.find((i: { path: string }) => i.path === "modelId").message).toBe("Model id is required");
  });

  it("fails on a stored provider it does not know", async () => {
    t.sqlite.prepare("INSERT INTO ai_slot (slot, provider_id, model_id) VALUES ('classifier', 'mistral', 'x')").run();
    await expect(readSlot("classifier")).rejects.toThrow(`Stored slot "classifier" has unknown providerId "mistral" - was an adapter removed?`);
  });
});

describe("resolution", () => {
  it.each([
    { name: "no rows", slots: [], keys: {}, classifier: { ok: false, missing: "config" }, embedder: { ok: false, missing: "config" } },
    {
      name: "rows, only the embedder's provider keyed",
      slots: [["classifier", "anthropic", "claude-sonnet-4-6"], ["embedder", "openai", "text-embedding-3-small"]],
      keys: { openai: "sk-1" },
      classifier: { ok: false, missing: "apiKey" },
      embedder: { ok: true, apiKey: "sk-1" },
    },
  ])("$name", async ({ slots, keys, classifier, embedder }) => {
    for (const [slot, providerId, modelId] of slots) await saveSlotConfig({ slot, providerId, modelId } as never);
    for (const [p, v] of Object.entries(keys)) secrets.values.set(key(p), v);
    const both = await resolveSlots();
    expect(both.classifier).toMatchObject(classifier);
    expect(both.embedder).toMatchObject(embedder);
  });

  it("reads a provider's key once for both of its slots", async () => {
    await saveSlotConfig({ slot: "classifier", providerId: "openrouter", modelId: "openai/gpt-5-mini" });
    await saveSlotConfig({ slot: "embedder", providerId: "openrouter", modelId: "openai/text-embedding-3-small" });
    secrets.values.set(key("openrouter"), "sk-or-1");
    const before = t.bridge.calls.filter((c) => c === "secret_get").length;
    const both = await resolveSlots();
    expect(both.classifier.ok && both.embedder.ok).toBe(true);
    expect(t.bridge.calls.filter((c) => c === "secret_get").length - before).toBe(1);
  });

  it("names the classifier's gap before the embedder's", async () => {
    await expect(buildReadyPair()).rejects.toThrow("AI classifier slot is not configured (missing config)");
    await saveSlotConfig({ slot: "classifier", providerId: "openai", modelId: "gpt-5-mini" });
    await saveSlotConfig({ slot: "embedder", providerId: "openai", modelId: "text-embedding-3-small" });
    await expect(buildReadyPair()).rejects.toThrow("AI classifier slot is not configured (missing apiKey)");
    secrets.values.set(key("openai"), "sk-1");
    const pair = await buildReadyPair();
    expect(pair.llm.providerId).toBe("openai");
    expect(pair.embedder.embedderId).toBe("openai/text-embedding-3-small/v1");
  });
});

describe("factories", () => {
  it("build embedders with the id and size of their model", () => {
    const e = buildEmbedderFromSlot(config({ slot: "embedder", providerId: "openrouter", modelId: "openai/text-embedding-3-large" }), "k");
    expect([e.embedderId, e.dimensions]).toEqual(["openrouter/openai/text-embedding-3-large/v1", 3072]);
  });

  it.each([
    [config({ slot: "embedder", providerId: "anthropic", modelId: "x" }), "Anthropic does not offer an embedding API. Use a different provider (e.g. OpenAI or OpenRouter) for the embedder slot."],
    [config({ slot: "embedder", modelId: "ada-002" }), `Unsupported embedding model "ada-002" for openai. Supported: text-embedding-3-small, text-embedding-3-large.`],
    [config({ slot: "classifier" }), `buildEmbedderFromSlot called with non-embedder slot "classifier"`],
  ])("refuse an embedder they cannot build (%#)", (c, message) => {
    expect(() => buildEmbedderFromSlot(c, "k")).toThrow(message);
  });

  it("know no embedder id for Anthropic and refuse a language model for the embedder slot", () => {
    expect(embedderIdFor({ providerId: "anthropic", modelId: "x" })).toBeNull();
    expect(embedderIdFor({ providerId: "openrouter", modelId: "openai/text-embedding-3-small" })).toBe("openrouter/openai/text-embedding-3-small/v1");
    expect(() => buildLlmFromSlot(config({ slot: "embedder" }), "k")).toThrow(`buildLlmFromSlot called with non-classifier slot "embedder"`);
  });

  it("send OpenRouter requests to its API address unless the slot stores another", () => {
    expect(defaultBaseUrl("openrouter")).toBe("https://openrouter.ai/api/v1");
    const llm = buildLlmFromSlot(config({ providerId: "openrouter", modelId: "openai/gpt-5-mini" }), "k");
    expect(llm.providerId).toBe("openrouter");
  });
});

describe("base addresses from the workspace", () => {
  const stored = async (baseUrl: string) => {
    await saveSlotConfig({ slot: "classifier", providerId: "openai", modelId: "gpt-5-mini", baseUrl });
    secrets.values.set(key("openai"), "sk-1");
  };

  it.each([
    ["http://models.example.com/v1", /must use https/],
    ["ftp://127.0.0.1/v1", /must use https/],
    ["https://user:pw@models.example.com/v1", /user name or password/],
    ["https://models.example.com/v1", /has not been confirmed on this computer/],
  ])("refuses %s before the key is read", async (url, message) => {
    await stored(url);
    const reads = t.bridge.calls.filter((c) => c === "secret_get").length;
    await expect(resolveSlot("classifier")).rejects.toThrow(message);
    const keyReads = t.bridge.calls.slice(reads).filter((c) => c === "secret_get").length;
    // At most the confirmation list was read, never the provider key.
    expect(keyReads).toBeLessThanOrEqual(1);
    expect([...secrets.values.keys()].filter((k) => k.endsWith("confirmedBaseUrls"))).toEqual([]);
  });

  it.each(["https://models.example.com/v1", "http://127.0.0.1:8080/v1", "http://localhost:9/v1"])(
    "uses %s once confirmed on this machine",
    async (url) => {
      await stored(url);
      await confirmBaseUrl("openai", url);
      expect(await resolveSlot("classifier")).toMatchObject({ ok: true, config: { baseUrl: url } });
    },
  );

  it("refuses to confirm an address that would carry the key in clear", async () => {
    await expect(confirmBaseUrl("openai", "http://10.0.0.5/v1")).rejects.toThrow(/must use https/);
  });

  it("needs no confirmation for the provider's own address", async () => {
    await stored("https://api.openai.com/v1/");
    expect((await resolveSlot("classifier")).ok).toBe(true);
  });
});
