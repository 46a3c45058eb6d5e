// The host's provider commands: OpenRouter sign-in, the OpenRouter key probe and the model
// check. They run as asynchronous host tasks; a failure rejects with the command's
// {code, message} record unchanged.

import { invoke } from "../ipc";

export type CreditStatus = "ready" | "no_credit" | "unrecognized";

export interface CreditProbe {
  status: CreditStatus;
  limitUsd: number | null;
  usageUsd: number | null;
  remainingUsd: number | null;
}

export type ModelValidationStatus = "valid" | "not_found" | "unknown";

export interface ModelValidation {
  status: ModelValidationStatus;
}

/** Runs the browser sign-in and answers the new OpenRouter key (the caller stores it). */
export function connectOpenRouter(): Promise<string> {
  return invoke<string>("oauth_connect_openrouter");
}

export function probeOpenRouterKey(key: string): Promise<CreditProbe> {
  return invoke<CreditProbe>("openrouter_probe_key", { key });
}

export function validateAiModel(providerId: string, modelId: string, key: string): Promise<ModelValidation> {
  return invoke<ModelValidation>("validate_ai_model", { providerId, modelId, key });
}
