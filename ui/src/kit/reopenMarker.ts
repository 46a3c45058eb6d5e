/** Set just before the restart that installs an update, so the restarted main window shows
 *  itself even when it is set to stay hidden at launch. */
export const REOPEN_MARKER_KEY = "quenlow.reopenMainWindowAfterUpdate";

/** Whether the marker held "true"; removes it. Any storage failure answers false. */
export function takeReopenMarker(): boolean {
  try {
    const value = window.localStorage.getItem(REOPEN_MARKER_KEY);
    window.localStorage.removeItem(REOPEN_MARKER_KEY);
    return value === "true";
  } catch {
    return false;
  }
}
