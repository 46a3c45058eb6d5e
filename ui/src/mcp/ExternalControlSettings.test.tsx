// @vitest-environment happy-dom
// The settings section against a real migrated database, an in-memory secret store and a host
// endpoint that can refuse a busy port.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { secretCommands, type SecretCommands } from "../ai/testSupport";
import { getSetting } from "../db/settings";
import { openTestDatabase, type TestDatabase } from "../db/testing";
import { ExternalControlSettings } from "./ExternalControlSettings";
import { MCP_TOKEN_KEY, resetMcpBridgeForTests } from "./mcpSettings";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let t: TestDatabase;
let secrets: SecretCommands;
let running: number | null;
let busyPorts: Set<number>;
let root: Root;
let box: HTMLDivElement;

beforeEach(async () => {
  secrets = secretCommands();
  running = null;
  busyPorts = new Set();
  t = await openTestDatabase({
    commands: {
      ...secrets.commands,
      mcp_start: ({ port }) => {
        if (busyPorts.has(Number(port))) throw { code: "bind_failed", message: `Port ${port} is already in use` };
        running = Number(port);
        return null;
      },
      mcp_stop: () => ((running = null), null),
      mcp_running: () => running,
    },
  });
  resetMcpBridgeForTests();
  box = document.createElement("div");
  document.body.append(box);
  root = createRoot(box);
  await act(async () => root.render(<ExternalControlSettings />));
});
afterEach(async () => {
  await act(async () => root.unmount());
  box.remove();
  await t.close();
});

const q = <T extends Element = HTMLElement>(selector: string) => box.querySelector<T>(selector);
const byText = (text: string) => [...box.querySelectorAll("button")].find((b) => b.textContent === text)!;
const badge = () => q('[data-testid="mcp-status"]')!.textContent;

async function settle() {
  for (let i = 0; i < 5; i++) await act(async () => new Promise((done) => setTimeout(done, 0)));
}

async function click(element: Element) {
  await act(async () => (element as HTMLElement).click());
  await settle();
}

async function typePort(value: string) {
  const input = q<HTMLInputElement>('input[aria-label="MCP port"]')!;
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
  await act(async () => {
    setValue.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

describe("External control settings", () => {
  it("first switch-on makes a token, shows it in the snippet and starts the server", async () => {
    await settle();
    expect(badge()).toBe("Disabled");
    expect(q('[data-testid="mcp-config-json"]')!.textContent).toContain("Bearer <your access token>");

    await click(q('[role="switch"][aria-label="Enable external control via MCP"]')!);
    const token = secrets.values.get(MCP_TOKEN_KEY)!;
    expect(token).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(q('[data-testid="mcp-token-value"]')!.textContent).toBe(token);
    expect(q('[data-testid="mcp-config-json"]')!.textContent).toContain(`"Authorization": "Bearer ${token}"`);
    expect(q('[data-testid="mcp-claude-command"]')!.textContent).toBe(
      `claude mcp add --transport http quenlow \\\n  http://127.0.0.1:7711/mcp \\\n  --header "Authorization: Bearer ${token}"`,
    );
    expect(badge()).toBe("Running");
    expect(running).toBe(7711);
  });

  it.each(["80", "70000", "1024.5"])("refuses port %s and keeps the old one", async (port) => {
    await settle();
    await typePort(port);
    await click(byText("Save"));
    const refusal = q('[role="alert"]')!;
    expect(refusal.textContent).toBe("Port must be an integer between 1024 and 65535.");
    // Told beside the value it is about, not at the foot of the section.
    expect(refusal.closest(".set-field")!.contains(q('input[aria-label="MCP port"]'))).toBe(true);
    expect(await getSetting("mcpPort")).toBeNull();
  });

  it("shows a bind failure in the badge, and a new port clears it", async () => {
    busyPorts.add(7711);
    await settle();
    await click(q('[role="switch"][aria-label="Enable external control via MCP"]')!);
    expect(badge()).toBe("Not running · Port 7711 is already in use");
    await typePort("8800");
    await click(byText("Save"));
    expect(badge()).toBe("Running");
    expect(q('[data-testid="mcp-endpoint"]')!.textContent).toBe("http://127.0.0.1:8800/mcp");
  });

  it("clearing the token while running stops the server and turns the switch off", async () => {
    await settle();
    await click(q('[role="switch"][aria-label="Enable external control via MCP"]')!);
    await click(byText("Clear"));
    expect(running).toBeNull();
    expect(badge()).toBe("Disabled");
    expect(q('[data-testid="mcp-token-value"]')).toBeNull();
    expect(byText("Generate token")).toBeDefined();
  });
});
