// The MCP settings (per workspace), the access token (one for all workspaces, in the secret
// store) and the server's state as the interface last set it.

import { getSetting, setSetting } from "../db/settings";
import { onFirstUse } from "../core/onFirstUse";
import { createStore } from "../core/store";
import { mcpRespond, mcpRunning, mcpStart, mcpStop, onMcpRequest, type McpRequestPayload } from "../host/mcp";
import { deleteSecret, getSecret, hasSecret, setSecret } from "../host/secrets";
import { SETTINGS } from "./texts";

export const MCP_TOKEN_KEY = "mcp.accessToken";
export const DEFAULT_MCP_PORT = 7711;
export const MIN_MCP_PORT = 1024;
export const MAX_MCP_PORT = 65535;

export interface McpState {
  enabled: boolean;
  running: boolean;
  port: number;
  hasToken: boolean;
  directWrite: boolean;
  lastError: string | null;
}

export interface McpSettings {
  enabled: boolean;
  port: number;
  hasToken: boolean;
  directWrite: boolean;
}

export const INITIAL_MCP_STATE: McpState = {
  enabled: false,
  running: false,
  port: DEFAULT_MCP_PORT,
  hasToken: false,
  directWrite: false,
  lastError: null,
};

export const mcpState = createStore<McpState>(INITIAL_MCP_STATE);

const merge = (changes: Partial<McpState>) => mcpState.update((current) => ({ ...current, ...changes }));

export function isValidPort(value: unknown): value is number {
  return typeof value === "number" && Number.isInteger(value) && value >= MIN_MCP_PORT && value <= MAX_MCP_PORT;
}

/** A stored port: a decimal integer in range, else the default. */
export function parseStoredPort(text: string | null): number {
  if (text === null || !/^\s*\d+\s*$/.test(text)) return DEFAULT_MCP_PORT;
  const port = Number(text);
  return isValidPort(port) ? port : DEFAULT_MCP_PORT;
}

/** 32 random bytes, Base64 with the URL-safe alphabet and no padding: 43 characters. */
export function newMcpToken(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(32));
  let binary = "";
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

/** How a failed start reads in the badge. */
export function startErrorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error && typeof error === "object" && typeof (error as { message?: unknown }).message === "string")
    return (error as { message: string }).message;
  try {
    return JSON.stringify(error) ?? SETTINGS.unknownError;
  } catch {
    return SETTINGS.unknownError;
  }
}

export async function loadMcpSettings(): Promise<McpSettings> {
  const [enabled, port, hasToken, directWrite] = await Promise.all([
    getSetting("mcpEnabled"),
    getSetting("mcpPort"),
    hasSecret(MCP_TOKEN_KEY),
    getSetting("mcpDirectWrite"),
  ]);
  return { enabled: enabled === "true", port: parseStoredPort(port), hasToken, directWrite: directWrite === "true" };
}

export function readMcpToken(): Promise<string | null> {
  return getSecret(MCP_TOKEN_KEY);
}

export async function startMcpServer(settings: McpSettings): Promise<void> {
  const token = await readMcpToken();
  if (!token) {
    merge({ running: false, lastError: SETTINGS.missingToken });
    return;
  }
  try {
    await mcpStart(settings.port, token);
    merge({ running: true, lastError: null });
  } catch (error) {
    merge({ running: false, lastError: startErrorText(error) });
  }
}

export async function stopMcpServer(): Promise<void> {
  try {
    await mcpStop();
  } catch {
    // Stopping what is not running is no failure.
  }
  merge({ running: false });
}

export async function rotateMcpToken(): Promise<string> {
  const token = newMcpToken();
  await setSecret(MCP_TOKEN_KEY, token);
  merge({ hasToken: true, lastError: null });
  if (mcpState.get().enabled) {
    await stopMcpServer();
    await startMcpServer({ ...(await loadMcpSettings()), port: mcpState.get().port });
  }
  return token;
}

export async function ensureMcpToken(): Promise<McpSettings> {
  if (!(await readMcpToken())) {
    const token = newMcpToken();
    await setSecret(MCP_TOKEN_KEY, token);
    merge({ hasToken: true, lastError: null });
  }
  return loadMcpSettings();
}

export async function setMcpEnabled(on: boolean): Promise<void> {
  await setSetting("mcpEnabled", on ? "true" : "false");
  merge({ enabled: on });
  if (on) {
    const settings = await ensureMcpToken();
    merge({ hasToken: settings.hasToken });
    await startMcpServer(settings);
  } else {
    await stopMcpServer();
  }
}

export async function setMcpPort(value: unknown): Promise<void> {
  const port = typeof value === "string" && value.trim() !== "" ? Number(value) : value;
  if (!isValidPort(port)) throw new Error(SETTINGS.invalidPort(value));
  await setSetting("mcpPort", String(port));
  merge({ port, lastError: null });
  if (mcpState.get().enabled) {
    await stopMcpServer();
    const settings = await ensureMcpToken();
    await startMcpServer(settings);
  }
}

export async function setMcpDirectWrite(on: boolean): Promise<void> {
  await setSetting("mcpDirectWrite", on ? "true" : "false");
  merge({ directWrite: on });
}

export async function clearMcpToken(): Promise<void> {
  await deleteSecret(MCP_TOKEN_KEY);
  merge({ hasToken: false });
  if (mcpState.get().enabled) {
    await stopMcpServer();
    await setSetting("mcpEnabled", "false");
    merge({ enabled: false });
  }
}

let bridge: Promise<void> | null = null;

/** Once per page: listens for requests, stops a server an earlier page left running, and
 *  starts one when this workspace has it enabled. */
// The tools (and their input schemas) load with the first request an outside agent sends,
// not with the window: requests that come meanwhile wait for them, in their order.
const loadTools = onFirstUse(async () => {
  const [{ handleMcpRequest }, { installWriteTools }] = await Promise.all([import("./dispatch"), import("./writeTools")]);
  installWriteTools();
  return handleMcpRequest;
});

async function answerRequest(payload: McpRequestPayload): Promise<void> {
  let handle: (payload: McpRequestPayload) => Promise<void>;
  try {
    handle = await loadTools();
  } catch (error) {
    // Answered all the same, so the agent is not left waiting for the host's time limit.
    const message = error instanceof Error ? error.message : String(error);
    const id = (payload?.body as { id?: unknown } | null)?.id ?? null;
    await mcpRespond(payload.requestId, { jsonrpc: "2.0", id, error: { code: -32603, message } }).catch(() => {});
    return;
  }
  await handle(payload);
}

export function initMcpBridge(): Promise<void> {
  bridge ??= (async () => {
    onMcpRequest((payload) => void answerRequest(payload));
    const settings = await loadMcpSettings();
    merge(settings);
    try {
      if ((await mcpRunning()) !== null) await mcpStop();
    } catch {
      // A failed check leaves the start below to report the port in use.
    }
    if (settings.enabled) await startMcpServer(settings);
  })();
  return bridge;
}

/** Tests only: a fresh page. */
export function resetMcpBridgeForTests(): void {
  bridge = null;
  mcpState.set(INITIAL_MCP_STATE);
}
