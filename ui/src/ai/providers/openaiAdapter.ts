// The language-model adapter for the chat-completions protocol (OpenAI, and OpenRouter at its
// own base address): a streamed tool loop that ends in one JSON answer.

import type OpenAI from "openai";
import type { ChatCompletion, ChatCompletionMessageParam, ChatCompletionTool } from "openai/resources/chat/completions";
import { ServiceException } from "../../core/errors";
import { onFirstUse } from "../../core/onFirstUse";
import { providerLabel, type ProviderId } from "../../services/ai/catalogue";
import { quietly, runToolCalls, timedModelCall } from "./callGuard";
import type { Sleep } from "./retry";
import { isStrictSchema, toOpenAiSchema } from "./schemaDialects";
import {
  DEFAULT_CALL_LIMITS,
  DEFAULT_TOOL_ROUNDS,
  type CallLimits,
  type LlmAdapter,
  type LlmRequest,
  type TokenUsage,
} from "../../services/ai/types";

export const RESPONSE_FORMAT_NAME = "draft_classification";
const DEFAULT_MODEL = "gpt-5-mini";

export interface OpenAiAdapterOptions {
  apiKey: string;
  modelId?: string;
  /** "openrouter" adds the usage request that makes OpenRouter report cost. */
  providerId?: "openai" | "openrouter";
  baseUrl?: string | null;
  limits?: CallLimits;
  sleep?: Sleep;
}

/** The client as every caller builds it: no retries of its own (ours apply), an explicit limit.
 *  The SDK is a script of its own, loaded with the first call rather than with the page. */
export async function openAiClient(
  apiKey: string,
  baseUrl: string | null | undefined,
  limits: CallLimits = DEFAULT_CALL_LIMITS,
): Promise<OpenAI> {
  const { default: OpenAI } = await import("openai");
  return new OpenAI({
    apiKey,
    ...(baseUrl ? { baseURL: baseUrl } : {}),
    maxRetries: 0,
    timeout: limits.totalMs,
    dangerouslyAllowBrowser: true,
  });
}

export function usageOf(completion: Pick<ChatCompletion, "usage">): TokenUsage | undefined {
  const usage = completion.usage as (ChatCompletion["usage"] & { cost?: unknown }) | undefined | null;
  if (!usage) return undefined;
  const inputTokens = usage.prompt_tokens ?? 0;
  const outputTokens = usage.completion_tokens ?? 0;
  const result: TokenUsage = {
    inputTokens,
    outputTokens,
    totalTokens: usage.total_tokens ?? inputTokens + outputTokens,
  };
  if (typeof usage.cost === "number" && Number.isFinite(usage.cost)) result.costUsd = usage.cost;
  return result;
}

export function createOpenAiAdapter(options: OpenAiAdapterOptions): LlmAdapter {
  const providerId: ProviderId = options.providerId === "openrouter" ? "openrouter" : "openai";
  const modelId = options.modelId ?? DEFAULT_MODEL;
  const limits = options.limits ?? DEFAULT_CALL_LIMITS;
  const client = onFirstUse(() => openAiClient(options.apiKey, options.baseUrl, limits));
  const label = providerLabel(providerId);

  async function runWithTools(request: LlmRequest): Promise<unknown> {
    const sdk = await client();
    const limit = request.maxToolRoundtrips ?? DEFAULT_TOOL_ROUNDS;
    const messages: ChatCompletionMessageParam[] = [
      { role: "system", content: request.systemPrompt },
      { role: "user", content: request.userPrompt },
    ];
    const tools: ChatCompletionTool[] = request.tools.map((tool) => ({
      type: "function",
      function: { name: tool.name, description: tool.description, parameters: toOpenAiSchema(tool.inputSchema) },
    }));
    const responseFormat = {
      type: "json_schema" as const,
      json_schema: {
        name: RESPONSE_FORMAT_NAME,
        strict: isStrictSchema(request.responseSchema),
        schema: toOpenAiSchema(request.responseSchema),
      },
    };

    for (let round = 0; round <= limit; round++) {
      const { result: completion, llmCallMs } = await timedModelCall(label, limits, request, options.sleep, async ({ signal, touch }) => {
            const body: Record<string, unknown> = {
              model: modelId,
              messages,
              response_format: responseFormat,
              reasoning_effort: "low",
              stream_options: { include_usage: true },
            };
            if (tools.length) body.tools = tools;
            if (providerId === "openrouter") body.usage = { include: true };
            const stream = sdk.chat.completions.stream(body as never, { signal });
            stream.on("chunk", touch);
            stream.on("content", (_delta, snapshot) => quietly(() => request.onStreamSnapshot?.(snapshot)));
            return stream.finalChatCompletion();
      });
      const tokenUsage = usageOf(completion);
      const roundEnd = (toolCallCount: number) =>
        quietly(() => request.onEvent?.({ kind: "roundEnd", round, llmCallMs, toolCallCount, ...(tokenUsage ? { tokenUsage } : {}) }));

      const choice = completion.choices[0];
      if (!choice) {
        roundEnd(0);
        throw new ServiceException("OpenAI returned no choices");
      }
      const message = choice.message;
      if (message.refusal != null) {
        roundEnd(0);
        throw new ServiceException(`Model refused to classify: ${message.refusal}`);
      }
      const toolCalls = message.tool_calls ?? [];
      messages.push({
        role: "assistant",
        content: message.content ?? null,
        ...(toolCalls.length ? { tool_calls: toolCalls } : {}),
      } as ChatCompletionMessageParam);
      roundEnd(toolCalls.length);

      if (toolCalls.length === 0) {
        const content = message.content;
        if (typeof content !== "string" || content.length === 0)
          throw new ServiceException("OpenAI returned a final message with neither tool calls nor content");
        try {
          return JSON.parse(content);
        } catch (error) {
          throw new ServiceException("OpenAI final content was not valid JSON despite strict mode", { cause: error });
        }
      }

      const pending = toolCalls.map((call) => {
        if (call.type !== "function") throw new ServiceException(`Unexpected tool-call type from OpenAI: ${call.type}`);
        try {
          return { id: call.id, name: call.function.name, input: JSON.parse(call.function.arguments || "{}") as unknown };
        } catch (error) {
          throw new ServiceException(`OpenAI returned malformed JSON for tool-call arguments (${call.function.name})`, { cause: error });
        }
      });
      const results = await runToolCalls(request, round, pending);
      for (const { id, result } of results)
        messages.push({ role: "tool", tool_call_id: id, content: JSON.stringify(result ?? null) });
    }
    throw new ServiceException(`Tool loop exceeded maxToolRoundtrips (${limit})`);
  }

  return { providerId, modelId, runWithTools };
}
