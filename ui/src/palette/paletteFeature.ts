// The command palette as the interface's overlay. Its script loads when it first opens; what
// is typed meanwhile is kept for it (PaletteLoader).

import { commandPalette } from "../app/screens";
import { PaletteLoader } from "./PaletteLoader";

export function installPalette(): void {
  commandPalette.fill(PaletteLoader);
}
