import { deleteSetting, getSetting, setSetting } from "../db/settings";
import { createStore, useStore } from "../core/store";

export const DEFAULT_COMMAND_BAR_SHORTCUT = "CommandOrControl+K";

/** The accelerator that opens the command palette. */
export const commandBarShortcut = createStore<string>(DEFAULT_COMMAND_BAR_SHORTCUT);

/** At launch: a stored shortcut replaces the default. */
export async function loadCommandBarShortcut(): Promise<void> {
  const stored = await getSetting("commandBarShortcut");
  if (stored) commandBarShortcut.set(stored);
}

export async function setCommandBarShortcut(accelerator: string): Promise<void> {
  await setSetting("commandBarShortcut", accelerator);
  commandBarShortcut.set(accelerator);
}

export async function resetCommandBarShortcut(): Promise<void> {
  await deleteSetting("commandBarShortcut");
  commandBarShortcut.set(DEFAULT_COMMAND_BAR_SHORTCUT);
}

export function useCommandBarShortcut(): string {
  return useStore(commandBarShortcut);
}
