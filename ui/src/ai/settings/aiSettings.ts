// What the "AI providers" section does besides drawing: reading keys and slots, readiness,
// the model check, the OpenRouter credit probe and one-click connect.

import { deleteSecret, getSecret, hasSecret, setSecret } from "../../host/secrets";
import { connectOpenRouter as oauthConnect, probeOpenRouterKey, validateAiModel } from "../../host/providers";
import { openExternalUrl } from "../../host/shell";
import { listSlots, saveSlotConfig, type SlotConfig } from "../../services/aiSlot.service";
import { apiKeySecretName, offersEmbedding, PROVIDER_IDS, PROVIDERS, providerInfo, type ProviderId, type SlotName } from "../../services/ai/catalogue";
import { defaultBaseUrl } from "../providers/endpoints";

export type KeyState = Record<ProviderId, boolean>;

/** What a slot card shows and edits; `baseUrl` is "" when none is stored. */
export interface SlotDraft {
  providerId: ProviderId;
  modelId: string;
  baseUrl: string;
}

export type CreditStatusView = "ready" | "no_credit" | "unrecognized" | "unknown";
export type ModelCheck = "valid" | "not_found" | "no_key" | "unknown";

export interface Readiness {
  classifier: boolean;
  embedder: boolean;
}

export function slotDraftOf(config: SlotConfig | null | undefined, slot: SlotName): SlotDraft {
  if (!config) return { providerId: "openai", modelId: providerInfo("openai").defaultModelIdByslot[slot], baseUrl: "" };
  return { providerId: config.providerId, modelId: config.modelId, baseUrl: config.baseUrl ?? "" };
}

export interface AiSettingsData {
  keys: KeyState;
  saved: Record<SlotName, SlotDraft | null>;
}

export async function loadAiSettings(): Promise<AiSettingsData> {
  const [flags, rows] = await Promise.all([
    Promise.all(PROVIDER_IDS.map((p) => hasSecret(apiKeySecretName(p)))),
    listSlots(),
  ]);
  const keys = Object.fromEntries(PROVIDER_IDS.map((p, i) => [p, flags[i]])) as KeyState;
  const row = (slot: SlotName) => rows.find((r) => r.slot === slot) ?? null;
  const saved = {
    classifier: row("classifier") ? slotDraftOf(row("classifier"), "classifier") : null,
    embedder: row("embedder") ? slotDraftOf(row("embedder"), "embedder") : null,
  };
  return { keys, saved };
}

export function slotReady(slot: SlotName, saved: SlotDraft | null, keys: KeyState): boolean {
  if (!saved || saved.modelId.trim() === "" || !keys[saved.providerId]) return false;
  return slot === "classifier" || offersEmbedding(saved.providerId);
}

export function readiness(saved: Record<SlotName, SlotDraft | null>, keys: KeyState): Readiness {
  return { classifier: slotReady("classifier", saved.classifier, keys), embedder: slotReady("embedder", saved.embedder, keys) };
}

/** The providers a slot card offers: keyed ones (for the embedder, only those that embed). */
export function offeredProviders(slot: SlotName, keys: KeyState): ProviderId[] {
  return PROVIDERS.filter((p) => keys[p.providerId] && (slot === "classifier" || offersEmbedding(p.providerId))).map((p) => p.providerId);
}

export function isVetted(providerId: ProviderId, slot: SlotName, modelId: string): boolean {
  return providerInfo(providerId).modelIdsByslot[slot].includes(modelId);
}

export function draftDiffers(draft: SlotDraft, saved: SlotDraft | null): boolean {
  if (!saved) return true;
  return draft.providerId !== saved.providerId || draft.modelId.trim() !== saved.modelId.trim() || draft.baseUrl !== saved.baseUrl;
}

export type SlotBadge = { tone: "good" | "warn"; text: "ready" | "unsaved" | "enterModel" | "selectModel" };

export function slotBadge(slot: SlotName, draft: SlotDraft, saved: SlotDraft | null, keys: KeyState): SlotBadge {
  if (saved && saved.modelId.trim() !== "" && keys[saved.providerId])
    return draftDiffers(draft, saved) ? { tone: "warn", text: "unsaved" } : { tone: "good", text: "ready" };
  if (draft.modelId.trim() !== "") return { tone: "warn", text: "unsaved" };
  return { tone: "warn", text: slot === "classifier" ? "enterModel" : "selectModel" };
}

/** Whether the slot's base address is another than the provider's own. */
export function showsBaseUrl(draft: SlotDraft): boolean {
  const own = defaultBaseUrl(draft.providerId).replace(/\/+$/, "");
  return draft.baseUrl.trim() !== "" && draft.baseUrl.trim().replace(/\/+$/, "") !== own;
}

export async function checkModel(providerId: ProviderId, modelId: string): Promise<ModelCheck> {
  const model = modelId.trim();
  if (model === "") return "unknown";
  const key = await getSecret(apiKeySecretName(providerId)).catch(() => null);
  if (!key) return "no_key";
  try {
    const answer = await validateAiModel(providerId, model, key);
    return answer?.status === "valid" || answer?.status === "not_found" ? answer.status : "unknown";
  } catch {
    return "unknown";
  }
}

export interface CreditView {
  status: CreditStatusView;
  limitUsd: number | null;
  remainingUsd: number | null;
}

const numberOrNull = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : null);

export async function probeCredit(key: string): Promise<CreditView> {
  try {
    const answer = await probeOpenRouterKey(key);
    const status = answer?.status;
    return {
      status: status === "ready" || status === "no_credit" || status === "unrecognized" ? status : "unknown",
      limitUsd: numberOrNull(answer?.limitUsd),
      remainingUsd: numberOrNull(answer?.remainingUsd),
    };
  } catch {
    return { status: "unknown", limitUsd: null, remainingUsd: null };
  }
}

export const OPENROUTER_DEFAULTS = { classifier: "openai/gpt-5-mini", embedder: "openai/text-embedding-3-small" } as const;

/** Signs in to OpenRouter, stores the key and fills the slots that have no row yet. */
export async function connectOpenRouter(): Promise<{ configuredClassifier: boolean; configuredEmbedder: boolean; creditStatus: CreditStatusView }> {
  const key = await oauthConnect();
  await setSecret(apiKeySecretName("openrouter"), key);
  const rows = await listSlots();
  const missing = (slot: SlotName) => !rows.some((r) => r.slot === slot);
  const configuredClassifier = missing("classifier");
  const configuredEmbedder = missing("embedder");
  if (configuredClassifier) await saveSlotConfig({ slot: "classifier", providerId: "openrouter", modelId: OPENROUTER_DEFAULTS.classifier });
  if (configuredEmbedder) await saveSlotConfig({ slot: "embedder", providerId: "openrouter", modelId: OPENROUTER_DEFAULTS.embedder });
  const credit = await probeCredit(key);
  return { configuredClassifier, configuredEmbedder, creditStatus: credit.status };
}

/** The OpenRouter site's credits page. */
export const OPENROUTER_CREDITS_URL = "https://openrouter.ai/settings/credits";

export function openCreditsPage(): Promise<void> {
  return openExternalUrl(OPENROUTER_CREDITS_URL);
}

export async function saveProviderKey(providerId: ProviderId, key: string): Promise<void> {
  await setSecret(apiKeySecretName(providerId), key.trim());
}

export function clearProviderKey(providerId: ProviderId): Promise<void> {
  return deleteSecret(apiKeySecretName(providerId));
}

export function readProviderKey(providerId: ProviderId): Promise<string | null> {
  return getSecret(apiKeySecretName(providerId));
}

export async function saveSlot(slot: SlotName, draft: SlotDraft): Promise<SlotDraft> {
  const saved = await saveSlotConfig({ slot, providerId: draft.providerId, modelId: draft.modelId.trim(), baseUrl: draft.baseUrl.trim() || null });
  return slotDraftOf(saved, slot);
}
