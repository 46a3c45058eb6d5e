// The setup steps as the interface's setup gate, setup dialog and the Settings page's Setup
// section.

import { settingsSections, setupDialog, setupGate } from "../app/screens";
import { SetupDialog, SetupGate } from "./SetupForms";
import { SetupSection } from "./SetupSection";

export function installSetup(): void {
  setupGate.fill(SetupGate);
  setupDialog.fill(SetupDialog);
  settingsSections.setup.fill(SetupSection);
}
