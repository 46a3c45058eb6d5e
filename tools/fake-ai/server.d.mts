export type FakeProvider = "openai" | "openrouter" | "anthropic";
export type FakeKind = "chat" | "embeddings";

export interface FakeToolCall {
  name: string;
  input?: unknown;
}

export interface FakeStep {
  /** Answers this HTTP status with the provider's error body. */
  status?: number;
  message?: string;
  toolCalls?: FakeToolCall[];
  /** The final text (a JSON text for a classification). */
  content?: string;
  /** Anthropic's stop_reason ("max_tokens", "refusal", ...). */
  stopReason?: string;
  refusal?: string;
  /** After the first piece of the content, the provider's own error inside the stream (OpenAI: an
   *  error object in a data line; Anthropic: an "error" event), then the stream ends. */
  streamError?: { message: string; type?: string; code?: string };
  /** Closes the connection after the first piece of the content. */
  cut?: boolean;
  /** Sends the headers and one event, then nothing. */
  stall?: boolean;
  /** Embeddings: how many vectors to answer, and their size. */
  count?: number;
  dimensions?: number;
  times?: number;
  always?: boolean;
}

export interface RecordedRequest {
  provider: FakeProvider;
  kind: FakeKind;
  path: string;
  headers: Record<string, string | string[] | undefined>;
  body: any;
  at: number;
}

export interface FakeAi {
  url: string;
  port: number;
  addresses: Record<FakeProvider, string>;
  requests: RecordedRequest[];
  script(provider: FakeProvider, kind: FakeKind, ...steps: FakeStep[]): void;
  reset(): void;
  setLatency(ms: number): void;
  close(): Promise<void>;
}

export function startFakeAi(options?: { latencyMs?: number; port?: number; costUsd?: number }): Promise<FakeAi>;
export function fakeEmbedding(text: string, dimensions: number): number[];
