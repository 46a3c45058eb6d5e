// The three providers with their vetted models, and the sizes of the embedding models the
// program can use. A new provider is a row here, an arm in the factories and, for embedding,
// rows in the size table.

export const SLOTS = ["classifier", "embedder"] as const;
export type SlotName = (typeof SLOTS)[number];

export const PROVIDER_IDS = ["openai", "anthropic", "openrouter"] as const;
export type ProviderId = (typeof PROVIDER_IDS)[number];

export interface ProviderInfo {
  providerId: ProviderId;
  label: string;
  /** "" when the provider offers nothing for the slot. */
  defaultModelIdByslot: Record<SlotName, string>;
  modelIdsByslot: Record<SlotName, readonly string[]>;
  keyPlaceholder: string;
}

export const PROVIDERS: readonly ProviderInfo[] = [
  {
    providerId: "openai",
    label: "OpenAI",
    defaultModelIdByslot: { classifier: "gpt-5-mini", embedder: "text-embedding-3-small" },
    modelIdsByslot: {
      classifier: ["gpt-5-mini", "gpt-5", "gpt-5-nano"],
      embedder: ["text-embedding-3-small", "text-embedding-3-large"],
    },
    keyPlaceholder: "sk-…",
  },
  {
    providerId: "anthropic",
    label: "Anthropic",
    defaultModelIdByslot: { classifier: "claude-sonnet-4-6", embedder: "" },
    modelIdsByslot: {
      classifier: ["claude-sonnet-4-6", "claude-opus-4-8", "claude-haiku-4-5-20251001"],
      embedder: [],
    },
    keyPlaceholder: "sk-ant-…",
  },
  {
    providerId: "openrouter",
    label: "OpenRouter",
    defaultModelIdByslot: { classifier: "openai/gpt-5-mini", embedder: "openai/text-embedding-3-small" },
    modelIdsByslot: {
      classifier: [
        "openai/gpt-5-mini",
        "google/gemini-3.1-flash-lite",
        "openai/gpt-4.1-mini",
        "openai/gpt-5",
        "anthropic/claude-sonnet-4-6",
        "openai/gpt-5-nano",
        "qwen/qwen3-30b-a3b-instruct-2507",
        "openai/gpt-oss-120b",
      ],
      embedder: ["openai/text-embedding-3-small", "openai/text-embedding-3-large"],
    },
    keyPlaceholder: "sk-or-…",
  },
];

export function isProviderId(value: unknown): value is ProviderId {
  return typeof value === "string" && (PROVIDER_IDS as readonly string[]).includes(value);
}

export function isSlotName(value: unknown): value is SlotName {
  return typeof value === "string" && (SLOTS as readonly string[]).includes(value);
}

export function providerInfo(providerId: ProviderId): ProviderInfo {
  return PROVIDERS.find((p) => p.providerId === providerId)!;
}

export function offersEmbedding(providerId: ProviderId): boolean {
  return providerInfo(providerId).defaultModelIdByslot.embedder !== "";
}

/** The catalogue label, or the id itself when it names no provider. */
export function providerLabel(providerId: string): string {
  return PROVIDERS.find((p) => p.providerId === providerId)?.label ?? providerId;
}

/** The label of the provider named by an embedder id's first segment. */
export function embedderLabel(embedderId: string): string {
  return providerLabel(embedderId.split("/")[0] ?? embedderId);
}

/** Float32 components per vector of each usable embedding model. */
export const EMBEDDING_DIMENSIONS: Readonly<Record<ProviderId, Readonly<Record<string, number>>>> = {
  openai: { "text-embedding-3-small": 1536, "text-embedding-3-large": 3072 },
  openrouter: { "openai/text-embedding-3-small": 1536, "openai/text-embedding-3-large": 3072 },
  anthropic: {},
};

/** The secret-store name of a provider's key. */
export function apiKeySecretName(providerId: ProviderId): string {
  return `aiProvider.${providerId}.apiKey`;
}
