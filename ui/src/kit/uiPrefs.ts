import { getSetting, setSetting } from "../db/settings";
import { createStore, useStore } from "../core/store";

export interface UiPrefs {
  sidebarCollapsed: boolean;
  detailAsideCollapsed: boolean;
}

export type UiPrefKey = keyof UiPrefs;

const KEYS: readonly UiPrefKey[] = ["sidebarCollapsed", "detailAsideCollapsed"];

/** Interface preferences, kept in the settings of the same names. */
export const uiPrefs = createStore<UiPrefs>({ sidebarCollapsed: false, detailAsideCollapsed: false });

/** Whether the stored preferences have been read (or failed to be); the frame waits for it
 *  so the sidebar does not jump from its default width at launch. */
export const uiPrefsLoaded = createStore<boolean>(false);

/** Reads every preference once ("true" is true, anything else false) and tells subscribers
 *  once. A key that cannot be read counts as false. */
export async function loadUiPrefs(): Promise<void> {
  const values = await Promise.all(
    KEYS.map((key) =>
      getSetting(key).then(
        (v) => v === "true",
        () => false,
      ),
    ),
  );
  const next = { ...uiPrefs.get() };
  KEYS.forEach((key, i) => {
    next[key] = values[i];
  });
  uiPrefs.set(next);
  uiPrefsLoaded.set(true);
}

let pageLoad: Promise<void> | null = null;

/** The page's one read of the preferences: the main window reads them before its first
 *  frame, and the launch step then finds them read. A second read could undo a change the
 *  user made in between. */
export function loadUiPrefsOnce(): Promise<void> {
  pageLoad ??= loadUiPrefs();
  return pageLoad;
}

/** Changes a preference at once and stores it; a failed write keeps the new value shown. */
export function setUiPref(key: UiPrefKey, value: boolean): void {
  uiPrefs.set({ ...uiPrefs.get(), [key]: value });
  setSetting(key, value ? "true" : "false").catch(() => {});
}

export function useUiPrefs(): UiPrefs {
  return useStore(uiPrefs);
}
