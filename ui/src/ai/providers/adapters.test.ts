// The adapters with the real client libraries against the local fake providers.

import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { FakeAi, FakeProvider } from "../../../../tools/fake-ai/server.mjs";
import { createAnthropicAdapter } from "./anthropicAdapter";
import { describeAiError } from "../describe";
import { createEmbedder } from "./embedder";
import { AiProviderException } from "../../services/ai/errors";
import { createOpenAiAdapter } from "./openaiAdapter";
import { isRetryableAiError } from "./retry";
import { startFakeProviders, stopFakeProviders } from "../testSupport";
import type { CallLimits, JsonSchema, LlmAdapter, LlmEvent, LlmRequest } from "../../services/ai/types";

let fake: FakeAi;
beforeAll(async () => {
  fake = await startFakeProviders();
});
afterAll(() => stopFakeProviders(fake));
afterEach(() => fake.reset());

const noWait = () => Promise.resolve();
const unexpected = (): never => {
  throw new Error("expected the call to fail");
};

type Maker = (limits?: CallLimits, sleep?: (ms: number) => Promise<void>, baseUrl?: string) => LlmAdapter;
const ADAPTERS: { name: string; provider: FakeProvider; make: Maker }[] = [
  {
    name: "OpenAI",
    provider: "openai",
    make: (limits, sleep, baseUrl) =>
      createOpenAiAdapter({ apiKey: "sk-test", modelId: "gpt-5-mini", baseUrl: baseUrl ?? fake.addresses.openai, limits, sleep }),
  },
  {
    name: "OpenRouter",
    provider: "openrouter",
    make: (limits, sleep, baseUrl) =>
      createOpenAiAdapter({
        apiKey: "sk-or-test",
        modelId: "openai/gpt-5-mini",
        providerId: "openrouter",
        baseUrl: baseUrl ?? fake.addresses.openrouter,
        limits,
        sleep,
      }),
  },
  {
    name: "Anthropic",
    provider: "anthropic",
    make: (limits, sleep, baseUrl) =>
      createAnthropicAdapter({ apiKey: "sk-ant-test", modelId: "claude-sonnet-4-6", baseUrl: baseUrl ?? fake.addresses.anthropic, limits, sleep }),
  },
];

const RESPONSE: JsonSchema = {
  type: "object",
  properties: { ok: { type: "boolean" } },
  required: ["ok"],
};

const TOOL = {
  name: "searchGraph",
  description: "Search",
  inputSchema: { type: "object", properties: { query: { type: "string", minLength: 1 } }, required: ["query"] } as JsonSchema,
};

function request(overrides: Partial<LlmRequest> = {}): LlmRequest {
  return {
    systemPrompt: "You classify.",
    userPrompt: "A capture",
    tools: [TOOL],
    responseSchema: RESPONSE,
    onToolCall: async () => ({ hits: [] }),
    ...overrides,
  };
}

function asProviderError(error: unknown, provider: FakeProvider): AiProviderException {
  return new AiProviderException(
    (error as Error).message,
    { slot: "classifier", providerId: provider, modelId: "m", providerError: (error as Error).message },
    { cause: error },
  );
}

describe.each(ADAPTERS)("$name adapter", ({ name, provider, make }) => {
  it("runs the tools the model asks for and answers its final JSON", async () => {
    fake.script(provider, "chat", { toolCalls: [{ name: "searchGraph", input: { query: "espresso bar", limit: 3 } }] }, { content: '{"ok":true}' });
    const inputs: unknown[] = [];
    const events: LlmEvent[] = [];
    const snapshots: string[] = [];
    const answer = await make().runWithTools(
      request({
        onToolCall: async (_n, input) => {
          inputs.push(input);
          return { hits: ["x"] };
        },
        onEvent: (e) => events.push(e),
        onStreamSnapshot: (s) => snapshots.push(s),
      }),
    );
    expect(answer).toEqual({ ok: true });
    // The arguments arrive split over several chunks and are joined before the handler sees them.
    expect(inputs).toEqual([{ query: "espresso bar", limit: 3 }]);
    expect(events.map((e) => e.kind)).toEqual(["roundEnd", "toolCallEnd", "roundEnd"]);
    expect(snapshots.at(-1)).toBe('{"ok":true}');
    // The second request carries the tool's result, tied to the call's id.
    const second = fake.requests[1].body;
    const serialized = JSON.stringify(second.messages);
    expect(serialized).toContain(JSON.stringify(JSON.stringify({ hits: ["x"] })));
  });

  it("stops after the round limit with every round's tools run", async () => {
    fake.script(provider, "chat", { toolCalls: [{ name: "searchGraph", input: { query: "q" } }], always: true });
    let toolCalls = 0;
    await expect(
      make().runWithTools(request({ onToolCall: async () => void toolCalls++ })),
    ).rejects.toThrow("Tool loop exceeded maxToolRoundtrips (8)");
    expect(fake.requests).toHaveLength(9);
    expect(toolCalls).toBe(9);
  });

  it("retries a 503 twice, about 400 and 800 ms apart, then surfaces it", async () => {
    fake.script(provider, "chat", { status: 503, always: true });
    const error = await make().runWithTools(request()).then(unexpected, (e: Error & { status?: number }) => e);
    expect(error.status).toBe(503);
    expect(String(error.message)).toMatch(/^503\b/);
    const at = fake.requests.map((r) => r.at);
    expect(at).toHaveLength(3);
    expect(at[1] - at[0]).toBeGreaterThanOrEqual(380);
    expect(at[1] - at[0]).toBeLessThan(750);
    expect(at[2] - at[1]).toBeGreaterThanOrEqual(780);
  });

  it("does not retry a 429 and describes it as a rate limit", async () => {
    fake.script(provider, "chat", { status: 429, always: true });
    const error = await make().runWithTools(request()).then(unexpected, (e: Error & { status?: number }) => e);
    expect(fake.requests).toHaveLength(1);
    expect(describeAiError(asProviderError(error, provider)).title).toBe(`${name} rate limit reached`);
  });

  it.each([
    [401, `${name} rejected the API key`],
    [402, `${name} account has no usable credit`],
    [404, `${name} doesn't recognise "m"`],
  ])("describes a %i from the provider", async (status, title) => {
    fake.script(provider, "chat", { status });
    const error = await make().runWithTools(request()).then(unexpected, (e: Error & { status?: number }) => e);
    expect(describeAiError(asProviderError(error, provider)).title).toBe(title);
  });

  it("reads the provider's own error inside an open stream as the provider's, not as a lost connection", async () => {
    const streamError =
      provider === "anthropic"
        ? { type: "overloaded_error", message: "Overloaded" }
        : { type: "invalid_request_error", code: "context_length_exceeded", message: "This model's maximum context length is 128000 tokens." };
    fake.script(provider, "chat", { content: '{"ok":true}', streamError, always: true });
    const error = await make(undefined, noWait).runWithTools(request({ tools: [] })).then(unexpected, (e: Error & { status?: number }) => e);
    // No status is made up, the patterns find no network failure: one attempt.
    expect(fake.requests).toHaveLength(1);
    expect(error.status).toBeUndefined();
    expect(isRetryableAiError(error)).toBe(false);
    const view = describeAiError(asProviderError(error, provider));
    expect(view.title).toBe(`${name} classifier failed`);
    expect(view.detail).toBe(
      provider === "anthropic" ? "overloaded_error: Overloaded" : "context_length_exceeded: This model's maximum context length is 128000 tokens.",
    );
  });

  it("retries a stream cut mid-way as an interrupted stream", async () => {
    fake.script(provider, "chat", { content: '{"ok":true}', cut: true, times: 2 }, { content: '{"ok":true}' });
    await expect(make(undefined, noWait).runWithTools(request({ tools: [] }))).resolves.toEqual({ ok: true });
    expect(fake.requests).toHaveLength(3);
  });

  it("retries a refused connection and describes it as unreachable", async () => {
    const dead = createServer();
    await new Promise<void>((done) => dead.listen(0, "127.0.0.1", done));
    const { port } = dead.address() as AddressInfo;
    await new Promise((done) => dead.close(done));
    const base = fake.addresses[provider].replace(/:\d+\//, `:${port}/`);
    const attempts: number[] = [];
    const error = await make(undefined, async (ms) => void attempts.push(ms), base)
      .runWithTools(request({ tools: [] }))
      .then(unexpected, (e: Error) => e);
    expect(isRetryableAiError(error)).toBe(true);
    expect(attempts).toEqual([400, 800]);
    expect(describeAiError(asProviderError(error, provider)).title).toBe(`Can't reach ${name}`);
  });

  it("ends a stalled stream as a time-out, and a cancel as aborted without a retry", async () => {
    fake.script(provider, "chat", { stall: true, always: true });
    const limits = { idleMs: 150, totalMs: 5000 };
    const stalled = await make(limits, noWait).runWithTools(request({ tools: [] })).then(unexpected, (e: Error & { status?: number }) => e);
    expect(stalled.message).toMatch(/timed out/);
    expect(isRetryableAiError(stalled)).toBe(true);
    expect(fake.requests).toHaveLength(3);

    fake.requests.length = 0;
    const controller = new AbortController();
    // The cancel comes once the request has reached the provider (a loaded machine may take
    // longer than any fixed delay to send it).
    const arrived = setInterval(() => {
      if (fake.requests.length > 0) {
        clearInterval(arrived);
        controller.abort();
      }
    }, 10);
    const cancelled = await make({ idleMs: 5000, totalMs: 5000 }, noWait)
      .runWithTools(request({ tools: [], signal: controller.signal }))
      .then(unexpected, (e: Error & { status?: number }) => e);
    clearInterval(arrived);
    expect(cancelled.message).toBe("Request was aborted.");
    expect(isRetryableAiError(cancelled)).toBe(false);
    expect(fake.requests).toHaveLength(1);
  });
});

describe("token and cost accounting", () => {
  const usageOf = async (adapter: LlmAdapter) => {
    const events: LlmEvent[] = [];
    await adapter.runWithTools(request({ tools: [], onEvent: (e) => events.push(e) }));
    return events.find((e) => e.kind === "roundEnd")!;
  };

  it("asks OpenRouter for usage and reports its cost; a direct OpenAI request never asks", async () => {
    const router = await usageOf(ADAPTERS[1].make());
    expect(fake.requests[0].body.usage).toEqual({ include: true });
    expect(router).toMatchObject({ tokenUsage: { inputTokens: 120, outputTokens: 30, totalTokens: 150, costUsd: 0.0123 } });

    const direct = await usageOf(ADAPTERS[0].make());
    expect(fake.requests[1].body).not.toHaveProperty("usage");
    expect(fake.requests[1].body.stream_options).toEqual({ include_usage: true });
    expect(direct.kind === "roundEnd" && direct.tokenUsage?.costUsd).toBeUndefined();
  });

  it("counts Anthropic's cache tokens as input", async () => {
    const round = await usageOf(ADAPTERS[2].make());
    expect(round).toMatchObject({ tokenUsage: { inputTokens: 115, outputTokens: 40, totalTokens: 155 } });
  });
});

describe("Anthropic endings", () => {
  it.each([
    ["max_tokens", "Anthropic response hit max_tokens before completing classification"],
    ["refusal", "Model refused to classify (stop_reason: refusal)"],
    ["pause_turn", "Anthropic returned unexpected stop_reason: pause_turn"],
  ])("stop_reason %s", async (stopReason, message) => {
    fake.script("anthropic", "chat", { stopReason });
    await expect(ADAPTERS[2].make().runWithTools(request())).rejects.toThrow(message);
  });

  it("sends the request the protocol expects", async () => {
    await ADAPTERS[2].make().runWithTools(request({ tools: [] }));
    const body = fake.requests[0].body;
    expect(body).toMatchObject({ model: "claude-sonnet-4-6", max_tokens: 16384, system: "You classify.", output_config: { effort: "low" } });
    expect(body).not.toHaveProperty("tools");
    const h = fake.requests[0].headers;
    expect(h["x-api-key"] ?? h.authorization).toMatch(/^(Bearer )?sk-ant-test$/);
  });
});

describe("embedder", () => {
  const embedder = () =>
    createEmbedder({ apiKey: "sk-test", modelId: "text-embedding-3-small", embedderId: "openai/text-embedding-3-small/v1", dimensions: 1536, baseUrl: fake.addresses.openai });

  it("makes no request for no texts", async () => {
    expect(await embedder().embed([])).toEqual([]);
    expect(fake.requests).toHaveLength(0);
  });

  it("answers one float32 vector per text in input order, however the provider orders them", async () => {
    const [a, b] = await embedder().embed(["alpha", "beta"]);
    const [b2] = await embedder().embed(["beta"]);
    expect(a).toBeInstanceOf(Float32Array);
    expect(a).toHaveLength(1536);
    expect(Array.from(b)).toEqual(Array.from(b2));
    expect(fake.requests[0].body).toMatchObject({ model: "text-embedding-3-small", encoding_format: "float" });
  });

  it("refuses an answer with the wrong number of vectors", async () => {
    fake.script("openai", "embeddings", { count: 1 });
    await expect(embedder().embed(["a", "b"])).rejects.toThrow("OpenAI returned 1 embeddings for 2 input(s)");
  });
});
