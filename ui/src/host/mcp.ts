// The host's local MCP endpoint, one wrapper per command. A failure passes through as the
// host's error record ({code, message}), so callers can show its message.

import { invoke, listen, type UnlistenFn } from "../ipc";

export const MCP_REQUEST_EVENT = "mcp://request";

/** What the host forwards for every authenticated request. */
export interface McpRequestPayload {
  requestId: string;
  body: unknown;
}

export async function mcpStart(port: number, token: string): Promise<void> {
  await invoke("mcp_start", { port, token });
}

export async function mcpStop(): Promise<void> {
  await invoke("mcp_stop");
}

/** The port of the running server, or null when none runs. */
export async function mcpRunning(): Promise<number | null> {
  const port = await invoke<number | null>("mcp_running");
  return typeof port === "number" ? port : null;
}

/** Answers a forwarded request; `response` is always sent (null when there is nothing to say). */
export async function mcpRespond(requestId: string, response: unknown): Promise<void> {
  await invoke<null>("mcp_respond", { requestId, response: response === undefined ? null : response });
}

export function onMcpRequest(handler: (payload: McpRequestPayload) => void): UnlistenFn {
  return listen<McpRequestPayload>(MCP_REQUEST_EVENT, handler);
}
