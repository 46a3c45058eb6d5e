// Every AI failure in the user's words: a title, a detail and, where the user can act, a hint.

import { providerLabel, embedderLabel } from "../services/ai/catalogue";
import {
  AiProviderException,
  AiSchemaException,
  AiSlotNotConfiguredException,
  AiVocabularyException,
  EmbedderException,
} from "../services/ai/errors";
import { errorText } from "../core/errors";
import { BaseUrlRefusedException } from "./providers/endpoints";

export interface AiErrorView {
  title: string;
  detail: string;
  hint?: string;
}

const MAX_CAUSE_DEPTH = 7;

/** The HTTP status carried by the value or its causes: a numeric `status`, or a text starting with one. */
export function statusOf(value: unknown): number | undefined {
  let current: unknown = value;
  for (let depth = 0; depth < MAX_CAUSE_DEPTH && current != null; depth++) {
    if (typeof current === "string") {
      const m = /^(\d{3})\b/.exec(current);
      return m ? Number(m[1]) : undefined;
    }
    if (typeof current !== "object") return undefined;
    const status = (current as { status?: unknown }).status;
    if (typeof status === "number") return status;
    current = (current as { cause?: unknown }).cause;
  }
  return undefined;
}

const NO_CREDIT = /\b(402|insufficient credits|payment required)\b/i;
const REJECTED_KEY = /\b(401|403|invalid_api_key|incorrect api key|authentication|unauthorized|forbidden|permission)\b/i;
const RATE_LIMIT = /\b(429|rate.?limit|quota|too many requests)\b/i;
const UNREACHABLE = /\b(ECONNREFUSED|ENOTFOUND|ETIMEDOUT|EAI_AGAIN|fetch failed|getaddrinfo|network|connection refused|connection error)/i;
const UNKNOWN_MODEL = /\b(model.*(not found|does not exist|invalid)|unknown model)\b/i;

const SETTINGS = "Settings → AI providers";

function providerChecks(label: string, slot: string, modelId: string | undefined, providerError: string, cause: unknown): AiErrorView | null {
  const status = statusOf(cause) ?? statusOf(providerError);
  if (status === 402 || NO_CREDIT.test(providerError))
    return {
      title: `${label} account has no usable credit`,
      detail: `${label} refused the ${slot} request because the account is out of credit.`,
      hint: `Add credit to your ${label} account, then try again.`,
    };
  if (status === 401 || status === 403 || REJECTED_KEY.test(providerError)) {
    const reason = providerError.startsWith("403")
      ? `the key doesn't have permission to use ${modelId ? `"${modelId}"` : "this model"}`
      : "the key is missing, invalid, or expired";
    return {
      title: `${label} rejected the API key`,
      detail: `${label} declined the ${slot} request - ${reason}.`,
      hint: `Open ${SETTINGS} and replace the ${label} API key.`,
    };
  }
  if (status === 429 || RATE_LIMIT.test(providerError))
    return {
      title: `${label} rate limit reached`,
      detail: `${label} is rate-limiting the ${slot}. Wait a few seconds and try again.`,
      hint: `If this keeps happening, check your ${label} plan and billing.`,
    };
  const causeName = (cause as { name?: unknown } | null)?.name;
  if ((typeof causeName === "string" && /connection/i.test(causeName)) || UNREACHABLE.test(providerError))
    return { title: `Can't reach ${label}`, detail: `Quenlow couldn't reach ${label}. Check your internet connection and try again.` };
  return null;
}

function capitalised(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

/** The refusal of a base address found in the error or its causes. */
function refusalOf(error: unknown): BaseUrlRefusedException | null {
  let current: unknown = error;
  for (let depth = 0; depth < MAX_CAUSE_DEPTH && current && typeof current === "object"; depth++) {
    if (current instanceof BaseUrlRefusedException) return current;
    current = (current as { cause?: unknown }).cause;
  }
  return null;
}

export function describeAiError(error: unknown): AiErrorView {
  // A base address from the workspace that this computer has not confirmed (or that is unsafe)
  // stops the run before any key is sent: said as plainly as a missing key.
  const refused = refusalOf(error);
  if (refused) {
    const label = providerLabel(refused.providerId);
    return refused.reason === "unconfirmed"
      ? {
          title: `${label} address not confirmed`,
          detail: `The ${label} base address "${refused.baseUrl}" comes from the workspace and has not been confirmed on this computer, so no key was sent there.`,
          hint: `Open ${SETTINGS} and confirm the address if you trust it.`,
        }
      : { title: `${label} address refused`, detail: refused.message, hint: `Open ${SETTINGS} to review the address.` };
  }
  if (error instanceof AiSlotNotConfiguredException) {
    const slot = error.slot;
    if (error.missing === "apiKey")
      return {
        title: `Missing API key for the ${slot}`,
        detail: `Quenlow doesn't have an API key for the ${slot} provider yet.`,
        hint: `Open ${SETTINGS} and paste a key for the ${slot}.`,
      };
    return {
      title: `${capitalised(slot)} not configured`,
      detail: `No provider or model is selected for the ${slot}.`,
      hint: `Open ${SETTINGS} and pick a provider and model for the ${slot}.`,
    };
  }
  if (error instanceof EmbedderException) {
    const label = embedderLabel(error.detail.embedderId);
    if (error.detail.stage === "dimensionsMismatch") {
      const d = error.detail.dimensions;
      return {
        title: "Embedder model changed",
        detail: d
          ? `Stored embeddings are ${d.actual}-dimensional but the current embedder produces ${d.expected}-dimensional vectors.`
          : "The active embedder produces vectors of a different size than the ones already stored.",
        hint: `Switch the embedder back to its previous model in ${SETTINGS}, or clear stored embeddings.`,
      };
    }
    const text = error.detail.providerError ?? error.message;
    return (
      providerChecks(label, "embedder", undefined, text, error.cause) ?? { title: `${label} embedder failed`, detail: text }
    );
  }
  if (error instanceof AiProviderException) {
    const { slot, modelId, providerError } = error.detail;
    const label = providerLabel(error.detail.providerId);
    const checked = providerChecks(label, slot, modelId, providerError, error.cause);
    if (checked) return checked;
    if (UNKNOWN_MODEL.test(providerError))
      return {
        title: `${label} doesn't recognise "${modelId}"`,
        detail: `${label} rejected the model id "${modelId}" for the ${slot}.`,
        hint: `Open ${SETTINGS} and pick a valid model for the ${slot}.`,
      };
    return { title: `${label} ${slot} failed`, detail: providerError || error.message };
  }
  if (error instanceof AiSchemaException) {
    const lines = error.issues.map((issue) => `  ${issue.path || "(root)"}: ${issue.message}`);
    return {
      title: "Unexpected response from the model",
      detail: [error.message, ...lines].join("\n"),
      hint: `Try again, or pick a different model in ${SETTINGS}.`,
    };
  }
  if (error instanceof AiVocabularyException) return { title: "Model referenced unknown ids", detail: error.message };
  return { title: "Classification failed", detail: errorText(error) };
}
