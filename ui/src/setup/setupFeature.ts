// The setup steps as the interface's setup gate, setup dialog and the Settings page's Setup
// section.

import { settingsSections, setupDialog, setupGate } from "../app/screens";
import { SetupSection } from "../settings/GeneralSections";
import { SetupDialog, SetupGate } from "./SetupForms";

export function installSetup(): void {
  setupGate.fill(SetupGate);
  setupDialog.fill(SetupDialog);
  settingsSections.setup.fill(SetupSection);
}
