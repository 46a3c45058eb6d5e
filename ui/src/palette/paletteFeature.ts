// The command palette as the interface's overlay.

import { commandPalette } from "../app/screens";
import { CommandPalette } from "./CommandPalette";

export function installPalette(): void {
  commandPalette.fill(CommandPalette);
}
