// Fills the MCP port: the main window's launch starts the bridge.

import { mcpBridge } from "../app/ports";
import { initMcpBridge } from "./mcpSettings";

export function installMcp(): void {
  mcpBridge.fill({ startMcpBridge: () => initMcpBridge() });
}
