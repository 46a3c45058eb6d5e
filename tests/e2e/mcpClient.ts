// An outside MCP client's side of the end-to-end tests: a workspace served on a free port with
// a fresh token, raw JSON-RPC posts and the official SDK client.
import { createServer } from "node:net";
import { randomBytes } from "node:crypto";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";
import type { Host } from "./harness";
import { seedMemos, Sql, SAMPLE, SAMPLE_TAGS } from "./memoSeed";

/** A port nothing listens on right now. */
export function freePort(): Promise<number> {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once("error", fail);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address() as { port: number };
      server.close(() => done(port));
    });
  });
}

export async function ok(host: Host, cmd: string, args: Record<string, unknown>) {
  const r = await host.invoke(cmd, args, "capture");
  if ("err" in r) throw new Error(`${cmd} failed: ${JSON.stringify(r.err)}`);
  return r.ok;
}

export function rpc(port: number, token: string, body: unknown, extraHeaders: Record<string, string> = {}) {
  return fetch(`http://127.0.0.1:${port}/mcp`, {
    method: "POST",
    headers: {
      "Content-Type": "application/json",
      Accept: "application/json, text/event-stream",
      Authorization: `Bearer ${token}`,
      ...extraHeaders,
    },
    body: JSON.stringify(body),
  });
}

/** The sample memos, the server switched on at a free port with a fresh token, and an embedder
 *  slot with its key (name matches need both, but no embedding call). */
export async function servedWorkspace(host: Host) {
  const ids = await seedMemos(host, SAMPLE, SAMPLE_TAGS);
  const port = await freePort();
  const token = randomBytes(32).toString("base64url");
  const sql = await Sql.open(host);
  for (const [key, value] of [["mcpEnabled", "true"], ["mcpPort", String(port)]])
    await sql.run("INSERT INTO app_setting (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value", [key, value]);
  await sql.run("INSERT INTO ai_slot (slot, provider_id, model_id) VALUES ('embedder', 'openai', 'text-embedding-3-small')");
  await ok(host, "secret_set", { key: "aiProvider.openai.apiKey", value: "sk-test" });
  await ok(host, "secret_set", { key: "mcp.accessToken", value: token });
  return { ids, port, token, sql };
}

/** An SDK client on the Streamable HTTP transport, presenting `token` and any extra headers. */
export function sdkClient(port: number, token: string, extraHeaders: Record<string, string> = {}) {
  const transport = new StreamableHTTPClientTransport(new URL(`http://127.0.0.1:${port}/mcp`), {
    requestInit: { headers: { Authorization: `Bearer ${token}`, ...extraHeaders } },
  });
  return { client: new Client({ name: "quenlow-e2e", version: "1.0.0" }), transport };
}

/** A memo of a draft as an agent proposes it: every required field, none set unless given. */
export function proposedMemo(tempId: string, name: string, fields: Record<string, unknown> = {}) {
  return {
    tempId,
    isPrimary: false,
    name,
    note: null,
    date: null,
    dateEnd: null,
    recurrence: null,
    url: null,
    location: null,
    searchTerms: [],
    proposedTagIds: [],
    matchedExistingNodeId: null,
    rationale: null,
    ...fields,
  };
}
