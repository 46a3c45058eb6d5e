// The command palette as the interface's overlay, loaded when it first opens.

import { commandPalette } from "../app/screens";
import { lazyScreen } from "../kit/lazyScreen";

export function installPalette(): void {
  commandPalette.fill(lazyScreen(() => import("./CommandPalette").then((m) => m.CommandPalette)));
}
