import { getSetting } from "../db/settings";
import { takeReopenMarker } from "../kit/reopenMarker";
import { showMainWindow } from "../kit/windowControl";

/**
 * The host creates the main window hidden. After an update restart it shows itself; otherwise
 * unless the user turned "Open the main window on launch" off. A setting that cannot be read
 * counts as on.
 */
export async function showAtLaunch(): Promise<void> {
  if (takeReopenMarker()) {
    await showMainWindow();
    return;
  }
  let setting: string | null = null;
  try {
    setting = await getSetting("openMainWindowOnLaunch");
  } catch {
    setting = null;
  }
  if (setting !== "false") await showMainWindow();
}
