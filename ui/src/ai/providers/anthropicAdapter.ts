// The language-model adapter for the Anthropic Messages protocol: a streamed tool loop that
// ends in one JSON answer in the structured-output format.

import type Anthropic from "@anthropic-ai/sdk";
import type { ContentBlockParam, Message, MessageParam, Tool } from "@anthropic-ai/sdk/resources/messages";
import { ServiceException } from "../../core/errors";
import { onFirstUse } from "../../core/onFirstUse";
import { quietly, runToolCalls, timedModelCall } from "./callGuard";
import type { Sleep } from "./retry";
import { toAnthropicSchema } from "./schemaDialects";
import {
  DEFAULT_CALL_LIMITS,
  DEFAULT_TOOL_ROUNDS,
  type CallLimits,
  type LlmAdapter,
  type LlmRequest,
  type TokenUsage,
} from "../../services/ai/types";

const DEFAULT_MODEL = "claude-sonnet-4-6";
export const ANTHROPIC_MAX_TOKENS = 16384;

export interface AnthropicAdapterOptions {
  apiKey: string;
  modelId?: string;
  baseUrl?: string | null;
  limits?: CallLimits;
  sleep?: Sleep;
}

export function usageOfMessage(message: Pick<Message, "usage">): TokenUsage {
  const u = message.usage;
  const inputTokens = (u.input_tokens ?? 0) + (u.cache_creation_input_tokens ?? 0) + (u.cache_read_input_tokens ?? 0);
  const outputTokens = u.output_tokens ?? 0;
  return { inputTokens, outputTokens, totalTokens: inputTokens + outputTokens };
}

/** The assistant's blocks as they go back into the conversation. */
function replayBlocks(message: Message): ContentBlockParam[] {
  return message.content.map((block): ContentBlockParam => {
    switch (block.type) {
      case "text":
        return { type: "text", text: block.text };
      case "tool_use":
        return { type: "tool_use", id: block.id, name: block.name, input: block.input };
      case "thinking":
        return { type: "thinking", thinking: block.thinking, signature: block.signature };
      case "redacted_thinking":
        return { type: "redacted_thinking", data: block.data };
      default:
        return { type: "text", text: "" };
    }
  });
}

export function createAnthropicAdapter(options: AnthropicAdapterOptions): LlmAdapter {
  const modelId = options.modelId ?? DEFAULT_MODEL;
  const limits = options.limits ?? DEFAULT_CALL_LIMITS;
  // The SDK is a script of its own, loaded with the first call rather than with the page.
  const client = onFirstUse(async (): Promise<Anthropic> => {
    const { default: Anthropic } = await import("@anthropic-ai/sdk");
    return new Anthropic({
      apiKey: options.apiKey,
      ...(options.baseUrl ? { baseURL: options.baseUrl } : {}),
      maxRetries: 0,
      timeout: limits.totalMs,
      dangerouslyAllowBrowser: true,
    });
  });

  async function runWithTools(request: LlmRequest): Promise<unknown> {
    const sdk = await client();
    const limit = request.maxToolRoundtrips ?? DEFAULT_TOOL_ROUNDS;
    const tools: Tool[] = request.tools.map((tool) => {
      const schema = toAnthropicSchema(tool.inputSchema);
      if (schema.type !== "object")
        throw new ServiceException(`Anthropic tool input_schema must be type: 'object', got ${String(schema.type)}`);
      return { name: tool.name, description: tool.description, input_schema: schema as Tool["input_schema"] };
    });
    const messages: MessageParam[] = [{ role: "user", content: request.userPrompt }];
    const format = { type: "json_schema" as const, schema: toAnthropicSchema(request.responseSchema) };

    for (let round = 0; round <= limit; round++) {
      const { result: message, llmCallMs } = await timedModelCall("Anthropic", limits, request, options.sleep, async ({ signal, touch }) => {
            const body: Record<string, unknown> = {
              model: modelId,
              max_tokens: ANTHROPIC_MAX_TOKENS,
              system: request.systemPrompt,
              messages,
              output_config: { effort: "low", format },
            };
            if (tools.length) body.tools = tools;
            const stream = sdk.messages.stream(body as never, { signal });
            stream.on("streamEvent", touch);
            stream.on("text", (_delta, snapshot) => quietly(() => request.onStreamSnapshot?.(snapshot)));
            return stream.finalMessage();
      });
      const tokenUsage = usageOfMessage(message);
      const roundEnd = (toolCallCount: number) =>
        quietly(() => request.onEvent?.({ kind: "roundEnd", round, llmCallMs, toolCallCount, tokenUsage }));

      if (message.stop_reason === "refusal") {
        roundEnd(0);
        throw new ServiceException("Model refused to classify (stop_reason: refusal)");
      }
      const toolUses = message.content.filter((b) => b.type === "tool_use");
      roundEnd(toolUses.length);

      if (toolUses.length === 0) {
        if (message.stop_reason === "end_turn") {
          const text = message.content.find((b) => b.type === "text");
          if (!text) throw new ServiceException("Anthropic returned end_turn without a text block");
          return JSON.parse(text.text);
        }
        if (message.stop_reason === "max_tokens")
          throw new ServiceException("Anthropic response hit max_tokens before completing classification");
        throw new ServiceException(`Anthropic returned unexpected stop_reason: ${message.stop_reason}`);
      }

      messages.push({ role: "assistant", content: replayBlocks(message) });
      const results = await runToolCalls(
        request,
        round,
        toolUses.map((use) => ({ id: use.id, name: use.name, input: use.input })),
      );
      messages.push({
        role: "user",
        content: results.map(({ id, result }) => ({ type: "tool_result" as const, tool_use_id: id, content: JSON.stringify(result ?? null) })),
      });
    }
    throw new ServiceException(`Tool loop exceeded maxToolRoundtrips (${limit})`);
  }

  return { providerId: "anthropic", modelId, runWithTools };
}
