// The MCP settings, the token and the server's state, on a real migrated database with an
// in-memory secret store and a host endpoint that records what it was asked to do.

import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { secretCommands, type SecretCommands } from "../ai/testSupport";
import { getSetting, setSetting } from "../db/settings";
import { openTestDatabase, type TestDatabase } from "../db/testing";
import {
  clearMcpToken,
  initMcpBridge,
  loadMcpSettings,
  mcpState,
  MCP_TOKEN_KEY,
  newMcpToken,
  resetMcpBridgeForTests,
  rotateMcpToken,
  setMcpEnabled,
  setMcpPort,
} from "./mcpSettings";

let t: TestDatabase;
let secrets: SecretCommands;
/** The port the host's server runs on, or null. */
let running: number | null;
let busyPorts: Set<number>;
let host: string[];

beforeEach(async () => {
  secrets = secretCommands();
  running = null;
  busyPorts = new Set();
  host = [];
  t = await openTestDatabase({
    commands: {
      ...secrets.commands,
      mcp_start: ({ port, token }) => {
        if (busyPorts.has(Number(port))) throw { code: "bind_failed", message: `Port ${port} is already in use` };
        if (running !== null) throw { code: "already_running", message: "MCP server already running" };
        running = Number(port);
        host.push(`start ${port} ${String(token).length}`);
        return null;
      },
      mcp_stop: () => {
        running = null;
        host.push("stop");
        return null;
      },
      mcp_running: () => running,
    },
  });
  resetMcpBridgeForTests();
});
afterEach(() => t.close());

describe("settings and token", () => {
  it("makes tokens of 43 URL-safe characters without padding", () => {
    const tokens = new Set(Array.from({ length: 50 }, newMcpToken));
    expect(tokens.size).toBe(50);
    for (const token of tokens) expect(token).toMatch(/^[A-Za-z0-9_-]{43}$/);
  });

  it.each([
    [null, 7711],
    ["8800", 8800],
    ["abc", 7711],
    ["80", 7711],
    ["70000", 7711],
    ["8800.5", 7711],
  ])("reads a stored port %j as %i", async (stored, port) => {
    if (stored !== null) await setSetting("mcpPort", stored);
    expect((await loadMcpSettings()).port).toBe(port);
  });

  it("refuses ports out of range and keeps the old one", async () => {
    for (const value of [80, 70000, "x", 1024.5])
      await expect(setMcpPort(value)).rejects.toThrow(`Invalid port: ${value}`);
    expect(await getSetting("mcpPort")).toBeNull();
    expect(mcpState.get().port).toBe(7711);
  });
});

describe("the server's life", () => {
  it("first switch-on makes a token and starts the server; a port change restarts it", async () => {
    await setMcpEnabled(true);
    expect(secrets.values.get(MCP_TOKEN_KEY)).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(mcpState.get()).toMatchObject({ enabled: true, running: true, hasToken: true, lastError: null });
    expect(await getSetting("mcpEnabled")).toBe("true");

    await setMcpPort("8800");
    expect(running).toBe(8800);
    expect(host).toEqual(["start 7711 43", "stop", "start 8800 43"]);
  });

  it("shows a bind failure and clears it when another port works", async () => {
    busyPorts.add(7711);
    await setMcpEnabled(true);
    expect(mcpState.get()).toMatchObject({ enabled: true, running: false, lastError: "Port 7711 is already in use" });
    await setMcpPort(8800);
    expect(mcpState.get()).toMatchObject({ running: true, port: 8800, lastError: null });
  });

  it("rotating restarts with the new token; clearing stops the server and turns it off", async () => {
    await setMcpEnabled(true);
    const first = secrets.values.get(MCP_TOKEN_KEY);
    const rotated = await rotateMcpToken();
    expect(rotated).not.toBe(first);
    expect(secrets.values.get(MCP_TOKEN_KEY)).toBe(rotated);
    expect(running).toBe(7711);

    await clearMcpToken();
    expect(running).toBeNull();
    expect(secrets.values.has(MCP_TOKEN_KEY)).toBe(false);
    expect(mcpState.get()).toMatchObject({ enabled: false, running: false, hasToken: false });
    expect(await getSetting("mcpEnabled")).toBe("false");
  });

  it.each([
    ["enabled", "true", 7711],
    ["not enabled", "false", null],
  ])("a new page stops a leftover server and starts one only when %s", async (_label, enabled, after) => {
    secrets.values.set(MCP_TOKEN_KEY, newMcpToken());
    await setSetting("mcpEnabled", enabled);
    running = 9000;
    await Promise.all([initMcpBridge(), initMcpBridge()]);
    expect(running).toBe(after);
    expect(host[0]).toBe("stop");
    expect(host.filter((h) => h.startsWith("start"))).toHaveLength(after === null ? 0 : 1);
  });

  it("records a missing token without asking the host", async () => {
    await setSetting("mcpEnabled", "true");
    await initMcpBridge();
    expect(mcpState.get()).toMatchObject({ enabled: true, running: false, hasToken: false, lastError: "Missing access token" });
    expect(host).toEqual([]);
  });
});
