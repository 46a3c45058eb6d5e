// The Settings page and its own sections (the workspace, the keyboard shortcuts and startup).

import { settingsPage, settingsSections } from "../app/screens";
import { ShortcutsSection, StartupSection } from "./GeneralSections";
import { SettingsPage } from "./SettingsPage";
import { WorkspaceSection } from "./workspace/WorkspaceSection";

export function installSettings(): void {
  settingsPage.fill(SettingsPage);
  settingsSections.shortcut.fill(ShortcutsSection);
  settingsSections.startup.fill(StartupSection);
  settingsSections.database.fill(WorkspaceSection);
}
