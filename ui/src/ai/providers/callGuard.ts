// Bounds one model call in time and gives its failures texts that read the same in every web
// engine: a stream silent for too long, or a call running too long, ends as a time-out (which
// the retry rule tries again); the user's cancel ends it as aborted (never retried); a refused
// connection, and a stream that breaks after it opened, read as a lost connection whatever the
// engine's or the client's own words for it; an error the provider itself sent inside the
// stream keeps the provider's words.

import type { CallLimits, LlmRequest } from "../../services/ai/types";
import { withRetry, type Sleep } from "./retry";

export const ABORTED_MESSAGE = "Request was aborted.";

export interface CallControl {
  signal: AbortSignal;
  /** Called on every piece of the stream: the silence timer starts again. */
  touch(): void;
}

function isConnectionFailure(error: unknown): boolean {
  const name = (error as { name?: unknown } | null)?.name;
  return typeof name === "string" && /connection/i.test(name) && !/timeout/i.test(name);
}

/**
 * The provider's own failure sent inside an open stream (the clients raise it as their API
 * error with the body the provider sent, but no HTTP status): "{code or type}: {message}", or
 * null when the error is not one. No status is made up for it: the retry rule and the
 * description read its words.
 */
function providerStreamError(error: unknown): string | null {
  const body = (error as { error?: unknown } | null)?.error;
  if (!body || typeof body !== "object") return null;
  // Anthropic's event wraps it once more: {type: "error", error: {type, message}}.
  const inner = (body as { error?: unknown }).error;
  const record = (inner && typeof inner === "object" ? inner : body) as { message?: unknown; code?: unknown; type?: unknown };
  const message = typeof record.message === "string" ? record.message : null;
  const kind = typeof record.code === "string" ? record.code : typeof record.type === "string" ? record.type : null;
  if (!message && !kind) return null;
  return kind && message ? `${kind}: ${message}` : (message ?? kind)!;
}

function hasStatus(error: unknown): boolean {
  return typeof (error as { status?: unknown } | null)?.status === "number";
}

export async function guardedCall<T>(
  provider: string,
  limits: CallLimits,
  userSignal: AbortSignal | undefined,
  run: (control: CallControl) => Promise<T>,
): Promise<T> {
  if (userSignal?.aborted) throw new Error(ABORTED_MESSAGE);
  const controller = new AbortController();
  let expired: "idle" | "total" | null = null;
  let opened = false;
  const expire = (why: "idle" | "total") => {
    expired = why;
    controller.abort();
  };
  const onUserAbort = () => controller.abort();
  userSignal?.addEventListener("abort", onUserAbort, { once: true });
  let idleTimer = setTimeout(() => expire("idle"), limits.idleMs);
  const totalTimer = setTimeout(() => expire("total"), limits.totalMs);
  const touch = () => {
    opened = true;
    clearTimeout(idleTimer);
    idleTimer = setTimeout(() => expire("idle"), limits.idleMs);
  };
  try {
    return await run({ signal: controller.signal, touch });
  } catch (error) {
    if (userSignal?.aborted) throw new Error(ABORTED_MESSAGE, { cause: error });
    if (expired === "idle")
      throw new Error(`${provider} sent nothing for ${Math.round(limits.idleMs / 1000)} s; the request timed out`, { cause: error });
    if (expired === "total")
      throw new Error(`${provider} did not finish within ${Math.round(limits.totalMs / 60000)} min; the request timed out`, {
        cause: error,
      });
    if (hasStatus(error)) throw error;
    const text = error instanceof Error ? error.message : String(error);
    // The clients word a refused connection differently ("Connection error.", "Connection to
    // … failed"); one wording keeps the retry rule and the description the same for both.
    if (isConnectionFailure(error) && !/connection error/i.test(text))
      throw new Error(`Connection error: ${text}`, { cause: error });
    if (!opened) throw error;
    const own = providerStreamError(error);
    if (own) throw new Error(own, { cause: error });
    // WebKitGTK ends a cut stream as if it had finished, so the client then misses its last
    // event; Chromium raises "network error"; Node "terminated". All of them are this:
    throw new Error(`Stream interrupted: connection error (${text})`, { cause: error });
  } finally {
    clearTimeout(idleTimer);
    clearTimeout(totalTimer);
    userSignal?.removeEventListener("abort", onUserAbort);
  }
}

/** Runs each callback, ignoring what it throws (progress callbacks never end a run). */
export function quietly(callback: (() => void) | undefined): void {
  try {
    callback?.();
  } catch {
    // A failing listener does not stop the model loop.
  }
}

/** One model call of a round: retried by the one rule, bounded in time, and timed. */
export async function timedModelCall<T>(
  provider: string,
  limits: CallLimits,
  request: Pick<LlmRequest, "signal">,
  sleep: Sleep | undefined,
  run: (control: CallControl) => Promise<T>,
): Promise<{ result: T; llmCallMs: number }> {
  const started = performance.now();
  const result = await withRetry(() => guardedCall(provider, limits, request.signal, run), sleep);
  return { result, llmCallMs: performance.now() - started };
}

export interface PendingToolCall {
  id: string;
  name: string;
  input: unknown;
}

/** Runs a round's tool calls at the same time; one handler's failure ends the whole loop. */
export function runToolCalls(request: LlmRequest, round: number, calls: PendingToolCall[]): Promise<{ id: string; result: unknown }[]> {
  return Promise.all(
    calls.map(async (call) => {
      const started = performance.now();
      const result = await request.onToolCall(call.name, call.input);
      quietly(() => request.onEvent?.({ kind: "toolCallEnd", round, name: call.name, durationMs: performance.now() - started }));
      return { id: call.id, result };
    }),
  );
}
