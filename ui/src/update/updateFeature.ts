// Self-update: the banner, the Updates section, and the silent check among the launch steps.

import { updates } from "../app/ports";
import { settingsSections, updateBanner } from "../app/screens";
import { UpdateBanner } from "./UpdateBanner";
import { UpdatesSection } from "./UpdatesSection";
import { checkForUpdate } from "./updateState";

export function installUpdates(): void {
  updateBanner.fill(UpdateBanner);
  settingsSections.updates.fill(UpdatesSection);
  updates.fill({ checkForUpdateSilently: () => checkForUpdate({ silent: true }) });
}
