// The global capture shortcut as the interface's globalShortcut port.

import { globalShortcut } from "../app/ports";
import { loadGlobalShortcut } from "../kit/globalShortcut";

export function installGlobalShortcut(): void {
  globalShortcut.fill({ registerGlobalCaptureShortcut: loadGlobalShortcut });
}
