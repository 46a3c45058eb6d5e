// A local stand-in for the three AI providers, for tests and benchmarks only (never part of
// the product). It listens on 127.0.0.1 and speaks the real wire formats: streamed chat
// completions (OpenAI under /openai/v1, OpenRouter under /openrouter/api/v1) with tool-call
// arguments split over chunks and a closing usage chunk, the Anthropic Messages event stream
// (/anthropic/v1/messages), and embeddings made deterministically from a hash of each text.
// Errors carry each provider's own body shape, as an HTTP answer or inside an open stream.
// Every request is recorded.
//
// What a provider answers is scripted per provider and kind ("chat" or "embeddings"); with
// nothing scripted, a chat answers a final JSON text and embeddings answer hash vectors.

import { createServer } from "node:http";

const ALLOWED_HEADERS = [
  "content-type",
  "accept",
  "user-agent",
  "authorization",
  "x-api-key",
  "anthropic-version",
  "anthropic-beta",
  "anthropic-dangerous-direct-browser-access",
];

const STATUS_TEXT = {
  400: ["invalid_request_error", "Bad request"],
  401: ["authentication_error", "Incorrect API key provided"],
  402: ["payment_required", "Insufficient credits"],
  403: ["permission_error", "The key does not have permission to use this model"],
  404: ["not_found_error", "The model does not exist"],
  429: ["rate_limit_error", "Rate limit reached, too many requests"],
  500: ["api_error", "Internal server error"],
  503: ["overloaded_error", "Service unavailable"],
};

/** FNV-1a of the text, the seed of its vector. */
function hashText(text) {
  let h = 0x811c9dc5;
  for (let i = 0; i < text.length; i++) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, 0x01000193) >>> 0;
  }
  return h || 1;
}

/** The fake's vector for a text: the same text always gives the same components. */
export function fakeEmbedding(text, dimensions) {
  let x = hashText(text);
  const out = new Array(dimensions);
  for (let i = 0; i < dimensions; i++) {
    x ^= x << 13;
    x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5;
    x >>>= 0;
    out[i] = (x / 0xffffffff) * 2 - 1;
  }
  return out;
}

function dimensionsOf(model) {
  return /large/.test(String(model)) ? 3072 : 1536;
}

function errorBody(provider, status, message) {
  const [type, text] = STATUS_TEXT[status] ?? ["api_error", "Error"];
  if (provider === "anthropic") return { type: "error", error: { type, message: message ?? text } };
  if (provider === "openrouter") return { error: { message: message ?? text, code: status } };
  return { error: { message: message ?? text, type, param: null, code: status === 401 ? "invalid_api_key" : null } };
}

function routeOf(path) {
  const table = [
    ["/openai/v1/chat/completions", "openai", "chat"],
    ["/openai/v1/embeddings", "openai", "embeddings"],
    ["/openrouter/api/v1/chat/completions", "openrouter", "chat"],
    ["/openrouter/api/v1/embeddings", "openrouter", "embeddings"],
    ["/anthropic/v1/messages", "anthropic", "chat"],
  ];
  const hit = table.find(([p]) => p === path);
  return hit ? { provider: hit[1], kind: hit[2] } : null;
}

function sleep(ms) {
  return ms > 0 ? new Promise((r) => setTimeout(r, ms)) : Promise.resolve();
}

/** Splits a text into about `parts` pieces, the way a stream delivers it. */
function pieces(text, parts = 3) {
  const size = Math.max(1, Math.ceil(text.length / parts));
  const out = [];
  for (let i = 0; i < text.length; i += size) out.push(text.slice(i, i + size));
  return out.length ? out : [""];
}

function hasToolResults(provider, body) {
  const messages = body.messages ?? [];
  if (provider === "anthropic")
    return messages.some((m) => Array.isArray(m.content) && m.content.some((b) => b.type === "tool_result"));
  return messages.some((m) => m.role === "tool");
}

/**
 * Starts the fake. Options: `latencyMs` before every answer, `port` (0 picks a free one),
 * `costUsd` reported to OpenRouter requests that ask for usage.
 */
export async function startFakeAi(options = {}) {
  const requests = [];
  const scripts = new Map();
  const state = { latencyMs: options.latencyMs ?? 0, costUsd: options.costUsd ?? 0.0123 };
  let counter = 0;
  const sockets = new Set();

  const takeStep = (provider, kind) => {
    const list = scripts.get(`${provider}:${kind}`);
    if (!list || list.length === 0) return null;
    const step = list[0];
    if (step.always) return step;
    if (step.times && step.times > 1) {
      step.times -= 1;
      return step;
    }
    list.shift();
    return step;
  };

  const cors = (req, res) => {
    res.setHeader("access-control-allow-origin", req.headers.origin ?? "*");
    res.setHeader("access-control-allow-methods", "POST, OPTIONS");
    res.setHeader("access-control-max-age", "600");
    res.setHeader("vary", "origin");
    const asked = String(req.headers["access-control-request-headers"] ?? "")
      .split(",")
      .map((h) => h.trim().toLowerCase())
      .filter(Boolean);
    const allowed = asked.filter((h) => ALLOWED_HEADERS.includes(h) || h.startsWith("x-stainless-"));
    if (allowed.length) res.setHeader("access-control-allow-headers", allowed.join(", "));
  };

  const sendError = (res, provider, status, message) => {
    res.writeHead(status, { "content-type": "application/json" });
    res.end(JSON.stringify(errorBody(provider, status, message)));
  };

  const sse = (res) => {
    res.writeHead(200, { "content-type": "text/event-stream", "cache-control": "no-cache" });
    return (event, data) => res.write(event ? `event: ${event}\ndata: ${JSON.stringify(data)}\n\n` : `data: ${data}\n\n`);
  };

  const answerEmbeddings = (res, provider, body, step) => {
    if (step?.status) return sendError(res, provider, step.status, step.message);
    const inputs = Array.isArray(body.input) ? body.input : [body.input];
    const dims = step?.dimensions ?? dimensionsOf(body.model);
    let data = inputs.map((text, index) => ({ object: "embedding", index, embedding: fakeEmbedding(String(text), dims) }));
    if (step?.count !== undefined) data = data.slice(0, step.count);
    // Answered out of order, as the protocol allows: clients must sort by index.
    data.reverse();
    res.writeHead(200, { "content-type": "application/json" });
    res.end(JSON.stringify({ object: "list", data, model: body.model, usage: { prompt_tokens: inputs.length, total_tokens: inputs.length } }));
  };

  /** What a chat round answers: tool calls, a final text, or a special ending. */
  const chatPlan = (provider, body, step) => {
    if (step) return step;
    const tools = body.tools ?? [];
    if (tools.length && !hasToolResults(provider, body)) {
      const name = provider === "anthropic" ? tools[0].name : tools[0].function.name;
      return { toolCalls: [{ name, input: { query: "espresso" } }] };
    }
    return { content: JSON.stringify({ ok: true }) };
  };

  const streamOpenAi = async (req, res, provider, body, plan) => {
    const id = `chatcmpl-${++counter}`;
    const base = { id, object: "chat.completion.chunk", created: Math.floor(Date.now() / 1000), model: body.model };
    const send = sse(res);
    const chunk = (delta, finish = null) => send(null, JSON.stringify({ ...base, choices: [{ index: 0, delta, finish_reason: finish }] }));
    chunk({ role: "assistant", content: "" });
    if (plan.stall) return; // headers and one chunk, then silence until the client gives up
    if (plan.refusal) chunk({ refusal: plan.refusal });
    const calls = plan.toolCalls ?? [];
    calls.forEach((call, index) => {
      const args = JSON.stringify(call.input ?? {});
      const [first, ...rest] = pieces(args);
      chunk({ tool_calls: [{ index, id: `call_${counter}_${index}`, type: "function", function: { name: call.name, arguments: first } }] });
      for (const part of rest) chunk({ tool_calls: [{ index, function: { arguments: part } }] });
    });
    if (plan.content !== undefined) {
      const parts = pieces(plan.content);
      for (let i = 0; i < parts.length; i++) {
        chunk({ content: parts[i] });
        if (plan.streamError && i === 0) {
          // The provider's own failure inside an open stream: an error object in a data line.
          const { type, code, message } = plan.streamError;
          send(null, JSON.stringify({ error: { message, type: type ?? "invalid_request_error", param: null, code: code ?? null } }));
          res.end();
          return;
        }
        if (plan.cut && i === 0) {
          await sleep(20);
          res.socket?.destroy();
          return;
        }
      }
    }
    chunk({}, calls.length ? "tool_calls" : "stop");
    if (body.stream_options?.include_usage) {
      const usage = { prompt_tokens: 120, completion_tokens: 30, total_tokens: 150 };
      if (provider === "openrouter" && body.usage?.include) usage.cost = state.costUsd;
      send(null, JSON.stringify({ ...base, choices: [], usage }));
    }
    send(null, "[DONE]");
    res.end();
  };

  const streamAnthropic = async (req, res, body, plan) => {
    const send = sse(res);
    const message = {
      id: `msg_${++counter}`,
      type: "message",
      role: "assistant",
      model: body.model,
      content: [],
      stop_reason: null,
      stop_sequence: null,
      usage: { input_tokens: 100, output_tokens: 1, cache_creation_input_tokens: 10, cache_read_input_tokens: 5 },
    };
    send("message_start", { type: "message_start", message });
    if (plan.stall) return;
    let index = 0;
    if (plan.content !== undefined) {
      send("content_block_start", { type: "content_block_start", index, content_block: { type: "text", text: "" } });
      const parts = pieces(plan.content);
      for (let i = 0; i < parts.length; i++) {
        send("content_block_delta", { type: "content_block_delta", index, delta: { type: "text_delta", text: parts[i] } });
        if (plan.streamError && i === 0) {
          // Anthropic's own failure inside an open stream: an "error" event.
          const { type, message } = plan.streamError;
          send("error", { type: "error", error: { type: type ?? "overloaded_error", message } });
          res.end();
          return;
        }
        if (plan.cut && i === 0) {
          await sleep(20);
          res.socket?.destroy();
          return;
        }
      }
      send("content_block_stop", { type: "content_block_stop", index });
      index++;
    }
    for (const call of plan.toolCalls ?? []) {
      send("content_block_start", {
        type: "content_block_start",
        index,
        content_block: { type: "tool_use", id: `toolu_${counter}_${index}`, name: call.name, input: {} },
      });
      for (const part of pieces(JSON.stringify(call.input ?? {})))
        send("content_block_delta", { type: "content_block_delta", index, delta: { type: "input_json_delta", partial_json: part } });
      send("content_block_stop", { type: "content_block_stop", index });
      index++;
    }
    const stop = plan.stopReason ?? (plan.toolCalls?.length ? "tool_use" : "end_turn");
    send("message_delta", { type: "message_delta", delta: { stop_reason: stop, stop_sequence: null }, usage: { output_tokens: 40 } });
    send("message_stop", { type: "message_stop" });
    res.end();
  };

  const server = createServer(async (req, res) => {
    cors(req, res);
    if (req.method === "OPTIONS") {
      res.writeHead(204);
      res.end();
      return;
    }
    const url = new URL(req.url ?? "/", "http://127.0.0.1");
    const route = routeOf(url.pathname);
    const chunks = [];
    for await (const c of req) chunks.push(c);
    if (!route || req.method !== "POST") {
      res.writeHead(404, { "content-type": "application/json" });
      res.end(JSON.stringify({ error: { message: "Not found" } }));
      return;
    }
    let body = {};
    try {
      body = JSON.parse(Buffer.concat(chunks).toString("utf8") || "{}");
    } catch {
      return sendError(res, route.provider, 400, "Body is not JSON");
    }
    requests.push({ ...route, path: url.pathname, headers: { ...req.headers }, body, at: Date.now() });
    await sleep(state.latencyMs);
    const step = takeStep(route.provider, route.kind);
    if (route.kind === "embeddings") return answerEmbeddings(res, route.provider, body, step);
    if (step?.status) return sendError(res, route.provider, step.status, step.message);
    const plan = chatPlan(route.provider, body, step);
    if (route.provider === "anthropic") return streamAnthropic(req, res, body, plan);
    return streamOpenAi(req, res, route.provider, body, plan);
  });
  server.on("connection", (socket) => {
    sockets.add(socket);
    socket.on("close", () => sockets.delete(socket));
  });
  await new Promise((resolve) => server.listen(options.port ?? 0, "127.0.0.1", resolve));
  const { port } = server.address();
  const url = `http://127.0.0.1:${port}`;

  return {
    url,
    port,
    /** Base addresses as each client expects them. */
    addresses: { openai: `${url}/openai/v1`, openrouter: `${url}/openrouter/api/v1`, anthropic: `${url}/anthropic` },
    requests,
    /** Queues answers for a provider's chat or embeddings; a step with `always` repeats forever. */
    script(provider, kind, ...steps) {
      const key = `${provider}:${kind}`;
      scripts.set(key, [...(scripts.get(key) ?? []), ...steps.map((s) => ({ ...s }))]);
    },
    reset() {
      scripts.clear();
      requests.length = 0;
    },
    setLatency(ms) {
      state.latencyMs = ms;
    },
    async close() {
      for (const s of sockets) s.destroy();
      await new Promise((resolve) => server.close(() => resolve()));
    },
  };
}
