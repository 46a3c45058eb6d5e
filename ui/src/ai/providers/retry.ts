// The one retry rule around every model call: server failures and broken streams are tried
// again twice (after 400 ms, then 800 ms); client errors, 429 included, and cancels never.

const ABORTED = /\baborted\b|request was aborted/i;
const STREAM =
  /terminal (response )?event|stream (ended|disconnected|interrupted|closed|has ended)|ended without producing|request ended without|premature (close|end)|incomplete chunked/i;
const NETWORK =
  /connection (error|reset)|timed out|timeout|econnreset|econnrefused|enotfound|etimedout|eai_again|socket hang up|network error|fetch failed|\bterminated\b/i;

const RETRIES = 2;
const FIRST_DELAY_MS = 400;

export function isRetryableAiError(error: unknown): boolean {
  if (!(error instanceof Error)) return false;
  const status = (error as { status?: unknown }).status;
  if (typeof status === "number") return status >= 500;
  const message = error.message ?? "";
  if (ABORTED.test(message)) return false;
  return STREAM.test(message) || NETWORK.test(message);
}

export type Sleep = (ms: number) => Promise<void>;

const realSleep: Sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function withRetry<T>(operation: () => Promise<T>, sleep: Sleep = realSleep): Promise<T> {
  for (let attempt = 0; ; attempt++) {
    try {
      return await operation();
    } catch (error) {
      if (attempt >= RETRIES || !isRetryableAiError(error)) throw error;
      await sleep(FIRST_DELAY_MS * 2 ** attempt);
    }
  }
}
