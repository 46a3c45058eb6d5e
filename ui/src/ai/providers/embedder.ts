// The embedder over the embeddings protocol (OpenAI, and OpenRouter at its base address).
// Embedding calls are not retried: a failed memo is queued again by its next change.

import { ServiceException } from "../../core/errors";
import { onFirstUse } from "../../core/onFirstUse";
import { openAiClient } from "./openaiAdapter";
import { DEFAULT_CALL_LIMITS, type Embedder } from "../../services/ai/types";

export interface EmbedderOptions {
  apiKey: string;
  modelId: string;
  embedderId: string;
  dimensions: number;
  baseUrl?: string | null;
}

export function createEmbedder(options: EmbedderOptions): Embedder {
  const client = onFirstUse(() => openAiClient(options.apiKey, options.baseUrl, DEFAULT_CALL_LIMITS));
  return {
    embedderId: options.embedderId,
    dimensions: options.dimensions,
    async embed(texts: string[]): Promise<Float32Array[]> {
      if (texts.length === 0) return [];
      const answer = await (await client()).embeddings.create({ model: options.modelId, input: texts, encoding_format: "float" });
      const data = answer.data ?? [];
      if (data.length !== texts.length)
        throw new ServiceException(`OpenAI returned ${data.length} embeddings for ${texts.length} input(s)`);
      return [...data].sort((a, b) => a.index - b.index).map((d) => Float32Array.from(d.embedding as number[]));
    },
  };
}
