import { focusWindow, showWindow } from "../host/windows";

/** Shows and focuses the main window; failures are ignored (the window may already be up). */
export async function showMainWindow(): Promise<void> {
  try {
    await showWindow("main");
  } catch {
    // Nothing to tell the user: the page is running either way.
  }
  try {
    await focusWindow("main");
  } catch {
    // As above.
  }
}
