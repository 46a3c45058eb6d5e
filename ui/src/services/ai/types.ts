// The shapes every AI feature shares: the small schema language, tools, the tool-loop request
// and its progress events, token usage, and the embedder.

import type { ProviderId } from "./catalogue";

export type SchemaType = "object" | "array" | "string" | "number" | "integer" | "boolean" | "null";

export interface JsonSchema {
  type?: SchemaType;
  properties?: Record<string, JsonSchema>;
  required?: string[];
  additionalProperties?: boolean;
  items?: JsonSchema;
  description?: string;
  enum?: readonly (string | number | boolean | null)[];
  minLength?: number;
  minimum?: number;
  maximum?: number;
  oneOf?: JsonSchema[];
  anyOf?: JsonSchema[];
}

export interface ModelTool {
  name: string;
  description: string;
  inputSchema: JsonSchema;
}

export interface TokenUsage {
  inputTokens: number;
  outputTokens: number;
  totalTokens: number;
  costUsd?: number;
}

export type LlmEvent =
  | { kind: "roundEnd"; round: number; llmCallMs: number; toolCallCount: number; tokenUsage?: TokenUsage }
  | { kind: "toolCallEnd"; round: number; name: string; durationMs: number };

export interface LlmRequest {
  systemPrompt: string;
  userPrompt: string;
  tools: ModelTool[];
  responseSchema: JsonSchema;
  onToolCall(name: string, input: unknown): Promise<unknown>;
  onEvent?(event: LlmEvent): void;
  onStreamSnapshot?(text: string): void;
  maxToolRoundtrips?: number;
  /** The user's cancel: ends the run as aborted (never retried). */
  signal?: AbortSignal;
}

export interface LlmAdapter {
  providerId: ProviderId;
  modelId: string;
  runWithTools(request: LlmRequest): Promise<unknown>;
}

export interface Embedder {
  embedderId: string;
  dimensions: number;
  embed(texts: string[]): Promise<Float32Array[]>;
}

/** Time limits of one model call; a stalled stream or an endless run ends as a time-out. */
export interface CallLimits {
  /** Longest silence of a stream before the call ends (60 s). */
  idleMs: number;
  /** Longest run of one call, from request to final message (10 min). */
  totalMs: number;
}

export const DEFAULT_CALL_LIMITS: CallLimits = { idleMs: 60_000, totalMs: 600_000 };

export const DEFAULT_TOOL_ROUNDS = 8;
