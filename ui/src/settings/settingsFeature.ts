// The Settings page and its own sections (the workspace, the keyboard shortcuts and startup).
// None is in the main window's first frame: each is a script of its own, loaded when first
// drawn.

import { settingsPage, settingsSections } from "../app/screens";
import { lazyScreen } from "../kit/lazyScreen";

export function installSettings(): void {
  settingsPage.fill(lazyScreen(() => import("./SettingsPage").then((m) => m.SettingsPage)));
  settingsSections.shortcut.fill(lazyScreen(() => import("./GeneralSections").then((m) => m.ShortcutsSection)));
  settingsSections.startup.fill(lazyScreen(() => import("./GeneralSections").then((m) => m.StartupSection)));
  settingsSections.database.fill(lazyScreen(() => import("./workspace/WorkspaceSection").then((m) => m.WorkspaceSection)));
}
