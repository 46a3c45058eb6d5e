// The Settings page and its own sections (the workspace, the keyboard shortcuts and startup),
// and the pieces of them the setup steps embed.
// None is in the main window's first frame: each is a script of its own, loaded when first
// drawn.

import { globalShortcutRecorder, settingsPage, settingsSections, setupAiProviders } from "../app/screens";
import { lazyScreen } from "../kit/lazyScreen";

export function installSettings(): void {
  settingsPage.fill(lazyScreen(() => import("./SettingsPage").then((m) => m.SettingsPage)));
  settingsSections.shortcut.fill(lazyScreen(() => import("./GeneralSections").then((m) => m.ShortcutsSection)));
  settingsSections.startup.fill(lazyScreen(() => import("./GeneralSections").then((m) => m.StartupSection)));
  globalShortcutRecorder.fill(lazyScreen(() => import("./GeneralSections").then((m) => m.GlobalShortcutRecorder)));
  setupAiProviders.fill(lazyScreen(() => import("./slots").then((m) => m.AiProvidersBody)));
  settingsSections.database.fill(lazyScreen(() => import("./workspace/WorkspaceSection").then((m) => m.WorkspaceSection)));
}
