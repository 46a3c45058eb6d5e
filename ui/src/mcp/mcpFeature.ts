// Fills the MCP ports: the main window's launch starts the bridge, and the settings page shows
// the "External control" section.

import { mcpBridge } from "../app/ports";
import { settingsSections } from "../app/screens";
import { ExternalControlSettings } from "./ExternalControlSettings";
import { initMcpBridge } from "./mcpSettings";

export function installMcp(): void {
  mcpBridge.fill({ startMcpBridge: () => initMcpBridge() });
  settingsSections.mcp.fill(ExternalControlSettings);
}
