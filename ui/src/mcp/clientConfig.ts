// What the settings section offers an MCP client: the address, a JSON configuration and a
// terminal command, built from the port and the token shown (or a placeholder).

import { DEFAULT_MCP_PORT } from "./mcpSettings";
import { SECTION } from "./texts";

export function mcpAddress(port: number | null | undefined): string {
  return `http://127.0.0.1:${port || DEFAULT_MCP_PORT}/mcp`;
}

export function mcpClientConfig(port: number | null | undefined, token: string | null): string {
  const headers = { Authorization: `Bearer ${token ?? SECTION.tokenPlaceholder}` };
  return JSON.stringify({ mcpServers: { quenlow: { type: "http", url: mcpAddress(port), headers } } }, null, 2);
}

export function mcpCliCommand(port: number | null | undefined, token: string | null): string {
  return [
    "claude mcp add --transport http quenlow \\",
    `  ${mcpAddress(port)} \\`,
    `  --header "Authorization: Bearer ${token ?? SECTION.tokenPlaceholder}"`,
  ].join("\n");
}

/** The clipboard API where the web view grants it, else the selection copy WebKitGTK always has. */
export async function copyText(text: string): Promise<void> {
  try {
    if (navigator.clipboard?.writeText) {
      await navigator.clipboard.writeText(text);
      return;
    }
  } catch {
    // Refused outside a secure context: the selection copy below still works.
  }
  const area = document.createElement("textarea");
  area.value = text;
  area.setAttribute("readonly", "");
  area.style.position = "fixed";
  area.style.opacity = "0";
  document.body.append(area);
  area.select();
  const copied = document.execCommand("copy");
  area.remove();
  if (!copied) throw new Error("The clipboard refused the text");
}
