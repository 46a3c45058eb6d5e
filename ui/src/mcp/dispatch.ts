// The JSON-RPC layer between the host's MCP endpoint and the tools. Every message that carries
// an id is answered, and the host always receives a `response` member (null when there is
// nothing to say), so no request is left waiting for the host's time limit.

import { mcpRespond, type McpRequestPayload } from "../host/mcp";
import { READ_TOOLS, type ToolAnswer, type ToolArgs } from "./readTools";
import { TOOL_DEFINITIONS, TOOL_NAMES } from "./toolDefinitions";
import { DEFAULT_PROTOCOL_VERSION, INSTRUCTIONS, RPC, SERVER_NAME, SERVER_VERSION, TOOL_ERRORS } from "./texts";

type Json = unknown;
type RpcId = Json;

export interface RpcAnswer {
  jsonrpc: "2.0";
  id: RpcId;
  result?: Json;
  error?: { code: number; message: string };
}

export type ToolRunner = (args: ToolArgs) => Promise<ToolAnswer>;

/** The write tools fill their entries when they are in the build. */
const tools = new Map<string, ToolRunner>(Object.entries(READ_TOOLS));

export function registerMcpTool(name: string, run: ToolRunner): void {
  tools.set(name, run);
}

const success = (id: RpcId, result: Json): RpcAnswer => ({ jsonrpc: "2.0", id, result });
const failure = (id: RpcId, code: number, message: string): RpcAnswer => ({ jsonrpc: "2.0", id, error: { code, message } });

const isObject = (value: unknown): value is Record<string, unknown> =>
  value !== null && typeof value === "object" && !Array.isArray(value);

function envelope(answer: Record<string, unknown>, isError: boolean) {
  return { content: [{ type: "text", text: JSON.stringify(answer, null, 2) }], structuredContent: answer, isError };
}

function failureObject(error: unknown): Record<string, unknown> {
  const message = error instanceof Error ? error.message : String(error);
  const violations = isObject(error) && Array.isArray(error.violations) ? { violations: error.violations } : {};
  return { message, ...violations };
}

async function callTool(params: Record<string, unknown>, id: RpcId): Promise<RpcAnswer> {
  const name = typeof params.name === "string" ? params.name : "";
  if (!TOOL_NAMES.has(name)) return failure(id, -32601, RPC.unknownTool(name));
  const args = isObject(params.arguments) ? params.arguments : {};
  const run = tools.get(name);
  try {
    if (!run) throw new Error(TOOL_ERRORS.writeUnavailable(name));
    return success(id, envelope(await run(args), false));
  } catch (error) {
    return success(id, envelope(failureObject(error), true));
  }
}

/** One JSON-RPC message → its answer, or undefined when it gets none. */
export async function dispatchMcpMessage(message: unknown): Promise<RpcAnswer | undefined> {
  if (!isObject(message)) return undefined;
  const id: RpcId = message.id ?? null;
  const method = message.method === undefined ? "" : message.method;
  const isNotification = id === null;
  // A notification-style method sent with an id is still a request: the client waits for it.
  const silent = () => (isNotification ? undefined : success(id, {}));
  try {
    const params = isObject(message.params) ? message.params : {};
    switch (method) {
      case "initialize":
        return success(id, {
          protocolVersion: params.protocolVersion !== undefined ? params.protocolVersion : DEFAULT_PROTOCOL_VERSION,
          serverInfo: { name: SERVER_NAME, version: SERVER_VERSION },
          capabilities: { tools: {} },
          instructions: INSTRUCTIONS,
        });
      case "notifications/initialized":
      case "initialized":
        return silent();
      case "ping":
        return success(id, {});
      case "tools/list":
        return success(id, { tools: TOOL_DEFINITIONS });
      case "tools/call":
        return await callTool(params, id);
      default:
        if (typeof method === "string" && method.startsWith("notifications/")) return silent();
        if (isNotification) return undefined;
        return failure(id, -32601, RPC.methodNotFound(typeof method === "string" ? method : String(method)));
    }
  } catch (error) {
    return failure(id, -32603, error instanceof Error ? error.message : RPC.internal);
  }
}

/** A body → the overall answer: a batch's answers in order (null when none), else the one answer. */
export async function answerMcpBody(body: unknown): Promise<Json> {
  if (!Array.isArray(body)) return (await dispatchMcpMessage(body)) ?? null;
  const answers: RpcAnswer[] = [];
  for (const message of body) {
    const answer = await dispatchMcpMessage(message);
    if (answer) answers.push(answer);
  }
  return answers.length ? answers : null;
}

/** The listener on forwarded requests (main window only). */
export async function handleMcpRequest(payload: McpRequestPayload): Promise<void> {
  const answer = await answerMcpBody(payload?.body);
  try {
    await mcpRespond(payload.requestId, answer);
  } catch (error) {
    // The host did not wait (a notification), or the server stopped meanwhile.
    console.warn("[mcp]", error);
  }
}
