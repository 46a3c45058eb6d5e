// Where each provider's requests go, and which base addresses a key may be sent to.
//
// A slot's base address comes from the workspace file, which may have been shared or synced;
// it decides where the provider key travels. So an address is used only when it is https (or
// http to this computer's loopback, where no key crosses a network), and an address other than
// the provider's own only after the user confirmed it on this machine. Confirmations live in
// the secret store, outside the workspace.

import { ServiceException } from "../../core/errors";
import { getSecret, setSecret } from "../../host/secrets";
import { providerLabel, type ProviderId } from "../../services/ai/catalogue";

/** The providers' own API addresses; a build setting may point them elsewhere (tests, the fake). */
const BUILT_IN: Record<ProviderId, string> = {
  openai: envAddress("VITE_OPENAI_BASE_URL") ?? "https://api.openai.com/v1",
  anthropic: envAddress("VITE_ANTHROPIC_BASE_URL") ?? "https://api.anthropic.com",
  openrouter: envAddress("VITE_OPENROUTER_BASE_URL") ?? "https://openrouter.ai/api/v1",
};

function envAddress(name: string): string | undefined {
  const env = (import.meta as { env?: Record<string, unknown> }).env;
  const value = env?.[name];
  return typeof value === "string" && value.trim() ? value.trim().replace(/\/+$/, "") : undefined;
}

let overrides: Partial<Record<ProviderId, string>> = {};

/** Tests and benchmarks point providers at a local stand-in; the pages never call this. */
export function setProviderAddressesForTests(addresses: Partial<Record<ProviderId, string>>): void {
  overrides = { ...addresses };
}

/** The provider's own API base address (for OpenRouter, the service with the path "/api/v1"). */
export function defaultBaseUrl(providerId: ProviderId): string {
  return overrides[providerId] ?? BUILT_IN[providerId];
}

const LOOPBACK_HOSTS = new Set(["127.0.0.1", "localhost", "[::1]", "::1"]);

function canonical(url: string): string {
  return url.trim().replace(/\/+$/, "");
}

export function isLoopbackHost(hostname: string): boolean {
  return LOOPBACK_HOSTS.has(hostname.toLowerCase()) || /^127\.\d{1,3}\.\d{1,3}\.\d{1,3}$/.test(hostname);
}

/** Why a base address may never carry a key, or null when its form is acceptable. */
export function baseUrlFormProblem(url: string): string | null {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return `The base address "${url}" is not a valid address.`;
  }
  if (parsed.username || parsed.password) return `The base address "${url}" must not carry a user name or password.`;
  if (parsed.protocol === "https:") return null;
  if (parsed.protocol === "http:" && isLoopbackHost(parsed.hostname)) return null;
  return `The base address "${url}" must use https (plain http only to this computer), so the API key never travels in clear.`;
}

export class BaseUrlRefusedException extends ServiceException {
  readonly providerId: ProviderId;
  readonly baseUrl: string;
  readonly reason: "form" | "unconfirmed";

  constructor(providerId: ProviderId, baseUrl: string, reason: "form" | "unconfirmed", message: string) {
    super(message);
    this.name = "BaseUrlRefusedException";
    this.providerId = providerId;
    this.baseUrl = baseUrl;
    this.reason = reason;
  }
}

/** Throws when the stored address may not be used at all (checked before any client exists). */
export function assertBaseUrlForm(providerId: ProviderId, url: string): void {
  const problem = baseUrlFormProblem(url);
  if (problem) throw new BaseUrlRefusedException(providerId, url, "form", problem);
}

function confirmationName(providerId: ProviderId): string {
  return `aiProvider.${providerId}.confirmedBaseUrls`;
}

async function readConfirmed(providerId: ProviderId): Promise<string[]> {
  const text = await getSecret(confirmationName(providerId));
  if (!text) return [];
  try {
    const list: unknown = JSON.parse(text);
    return Array.isArray(list) ? list.filter((u): u is string => typeof u === "string") : [];
  } catch {
    return [];
  }
}

/** The base addresses the user confirmed for the provider on this machine. */
export function confirmedBaseUrls(providerId: ProviderId): Promise<string[]> {
  return readConfirmed(providerId);
}

/** Remembers the user's confirmation of a base address (refused when its form is unsafe). */
export async function confirmBaseUrl(providerId: ProviderId, url: string): Promise<void> {
  assertBaseUrlForm(providerId, url);
  const list = await readConfirmed(providerId);
  const value = canonical(url);
  if (!list.includes(value)) await setSecret(confirmationName(providerId), JSON.stringify([...list, value]));
}

export async function forgetBaseUrl(providerId: ProviderId, url: string): Promise<void> {
  const list = await readConfirmed(providerId);
  const value = canonical(url);
  if (list.includes(value)) await setSecret(confirmationName(providerId), JSON.stringify(list.filter((u) => u !== value)));
}

/**
 * Checks a slot's stored base address before a key is read for it: the provider's own address
 * needs nothing; any other must have a safe form and the user's confirmation on this machine.
 */
export async function checkStoredBaseUrl(providerId: ProviderId, url: string | null): Promise<void> {
  if (url === null || canonical(url) === canonical(defaultBaseUrl(providerId))) return;
  assertBaseUrlForm(providerId, url);
  const confirmed = await readConfirmed(providerId);
  if (!confirmed.includes(canonical(url)))
    throw new BaseUrlRefusedException(
      providerId,
      url,
      "unconfirmed",
      `The ${providerLabel(providerId)} base address "${url}" comes from the workspace and has not been confirmed on this computer. Confirm it in Settings → AI providers before a key is sent there.`,
    );
}
