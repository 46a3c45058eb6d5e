// Fills the MCP ports: the main window's launch starts the bridge, and the settings page shows
// the "External control" section. The tools join the dispatcher with the first request.

import { mcpBridge } from "../app/ports";
import { settingsSections } from "../app/screens";
import { lazyScreen } from "../kit/lazyScreen";
import { initMcpBridge } from "./mcpSettings";

export function installMcp(): void {
  mcpBridge.fill({ startMcpBridge: () => initMcpBridge() });
  // Loaded when the settings page first draws it.
  settingsSections.mcp.fill(lazyScreen(() => import("./ExternalControlSettings").then((m) => m.ExternalControlSettings)));
}
