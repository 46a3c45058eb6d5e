// The command palette as the interface's overlay. Part of the main script, not loaded when it
// first opens: what is typed right after Ctrl+K would otherwise be lost while it loads.

import { commandPalette } from "../app/screens";
import { CommandPalette } from "./CommandPalette";

export function installPalette(): void {
  commandPalette.fill(CommandPalette);
}
