// A slot's stored configuration joined with its provider's key, and the factories that turn a
// resolved slot into a working client.

import { ServiceException } from "../../core/errors";
import { getSecret } from "../../host/secrets";
import { readSlot, type SlotConfig } from "../../services/aiSlot.service";
import { createAnthropicAdapter } from "./anthropicAdapter";
import { apiKeySecretName, EMBEDDING_DIMENSIONS, type ProviderId, type SlotName } from "../../services/ai/catalogue";
import { createEmbedder } from "./embedder";
import { assertBaseUrlForm, checkStoredBaseUrl, defaultBaseUrl } from "./endpoints";
import { AiSlotNotConfiguredException, type MissingPart } from "../../services/ai/errors";
import { createOpenAiAdapter } from "./openaiAdapter";
import type { Embedder, LlmAdapter } from "../../services/ai/types";

export type SlotResolution = { ok: true; config: SlotConfig; apiKey: string } | { ok: false; missing: MissingPart };

const ANTHROPIC_NO_EMBEDDING =
  "Anthropic does not offer an embedding API. Use a different provider (e.g. OpenAI or OpenRouter) for the embedder slot.";

async function resolveWith(config: SlotConfig | null, readKey: (p: ProviderId) => Promise<string | null>): Promise<SlotResolution> {
  if (!config) return { ok: false, missing: "config" };
  // Before the key is read: a base address from the workspace must be safe and confirmed here.
  await checkStoredBaseUrl(config.providerId, config.baseUrl);
  const apiKey = await readKey(config.providerId);
  return apiKey ? { ok: true, config, apiKey } : { ok: false, missing: "apiKey" };
}

function readKey(providerId: ProviderId): Promise<string | null> {
  return getSecret(apiKeySecretName(providerId));
}

export async function resolveSlot(slot: SlotName): Promise<SlotResolution> {
  return resolveWith(await readSlot(slot), readKey);
}

/** Both slots; a provider serving both is asked for its key once. */
export async function resolveSlots(): Promise<Record<SlotName, SlotResolution>> {
  const [classifier, embedder] = await Promise.all([readSlot("classifier"), readSlot("embedder")]);
  const keys = new Map<ProviderId, Promise<string | null>>();
  const once = (p: ProviderId) => {
    if (!keys.has(p)) keys.set(p, readKey(p));
    return keys.get(p)!;
  };
  const [c, e] = await Promise.all([resolveWith(classifier, once), resolveWith(embedder, once)]);
  return { classifier: c, embedder: e };
}

/** The address the slot's requests go to: the stored one, or the provider's own. */
function baseUrlOf(config: SlotConfig): string {
  if (config.baseUrl) {
    assertBaseUrlForm(config.providerId, config.baseUrl);
    return config.baseUrl;
  }
  return defaultBaseUrl(config.providerId);
}

export function buildLlmFromSlot(config: SlotConfig, apiKey: string): LlmAdapter {
  if (config.slot !== "classifier") throw new ServiceException(`buildLlmFromSlot called with non-classifier slot "${config.slot}"`);
  const baseUrl = baseUrlOf(config);
  switch (config.providerId) {
    case "openai":
      return createOpenAiAdapter({ apiKey, modelId: config.modelId, baseUrl });
    case "openrouter":
      return createOpenAiAdapter({ apiKey, modelId: config.modelId, baseUrl, providerId: "openrouter" });
    case "anthropic":
      return createAnthropicAdapter({ apiKey, modelId: config.modelId, baseUrl });
  }
}

export function embedderIdFor(config: Pick<SlotConfig, "providerId" | "modelId">): string | null {
  if (config.providerId === "anthropic") return null;
  return `${config.providerId}/${config.modelId}/v1`;
}

export function buildEmbedderFromSlot(config: SlotConfig, apiKey: string): Embedder {
  if (config.slot !== "embedder") throw new ServiceException(`buildEmbedderFromSlot called with non-embedder slot "${config.slot}"`);
  if (config.providerId === "anthropic") throw new ServiceException(ANTHROPIC_NO_EMBEDDING);
  const sizes = EMBEDDING_DIMENSIONS[config.providerId];
  const dimensions = sizes[config.modelId];
  if (dimensions === undefined)
    throw new ServiceException(
      `Unsupported embedding model "${config.modelId}" for ${config.providerId}. Supported: ${Object.keys(sizes).join(", ")}.`,
    );
  return createEmbedder({
    apiKey,
    modelId: config.modelId,
    embedderId: embedderIdFor(config)!,
    dimensions,
    baseUrl: baseUrlOf(config),
  });
}

export interface ReadyPair {
  llm: LlmAdapter;
  embedder: Embedder;
}

/** Both clients for a pipeline; the classifier's gap is reported before the embedder's. */
export async function buildReadyPair(): Promise<ReadyPair> {
  const { classifier, embedder } = await resolveSlots();
  if (!classifier.ok) throw new AiSlotNotConfiguredException("classifier", classifier.missing);
  if (!embedder.ok) throw new AiSlotNotConfiguredException("embedder", embedder.missing);
  return {
    llm: buildLlmFromSlot(classifier.config, classifier.apiKey),
    embedder: buildEmbedderFromSlot(embedder.config, embedder.apiKey),
  };
}
