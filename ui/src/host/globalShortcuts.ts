// The platform's global-shortcut service: registering accelerators and hearing their presses.

import { invoke, listen, type UnlistenFn } from "../ipc";

const SERVICE = "plugin:global-shortcut";
const PRESS_EVENT = "global-shortcut://event";

export interface ShortcutPress {
  shortcut?: string;
  state?: string;
}

export async function isShortcutRegistered(accelerator: string): Promise<boolean> {
  return (await invoke<boolean>(`${SERVICE}|is_registered`, { shortcut: accelerator })) === true;
}

export async function registerShortcut(accelerator: string): Promise<void> {
  await invoke(`${SERVICE}|register`, { shortcuts: [accelerator] });
}

export async function unregisterShortcut(accelerator: string): Promise<void> {
  await invoke(`${SERVICE}|unregister`, { shortcuts: [accelerator] });
}

export async function unregisterAllShortcuts(): Promise<void> {
  await invoke(`${SERVICE}|unregister_all`);
}

export function listenForShortcutPresses(handler: (press: ShortcutPress) => void): UnlistenFn {
  return listen<ShortcutPress>(PRESS_EVENT, handler);
}
