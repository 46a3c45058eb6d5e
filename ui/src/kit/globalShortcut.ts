// The global capture shortcut: the main window holds it with the platform's global-shortcut
// service (the host registers none itself) and opens the quick capture when it is pressed.

import { deleteSetting, getSetting, setSetting } from "../db/settings";
import { setCaptureMenuShortcut, triggerCaptureCommand } from "../host/shell";
import {
  isShortcutRegistered,
  listenForShortcutPresses,
  registerShortcut,
  unregisterAllShortcuts,
  unregisterShortcut,
} from "../host/globalShortcuts";
import { errorText, type UnlistenFn } from "../ipc";
import { createStore, useStore } from "../core/store";
import { displayTokens, isMacPlatform } from "./accelerator";

/** The stored `globalShortcut` as the settings show it: undefined until read, null for none. */
export const storedGlobalShortcut = createStore<string | null | undefined>(undefined);

export function useStoredGlobalShortcut(): string | null | undefined {
  return useStore(storedGlobalShortcut);
}

/** The accelerator this page holds registered, or none. */
let held: string | null = null;

let pressListener: UnlistenFn | null = null;

/** One listener for the page: a press of the held shortcut opens the quick capture. */
function listenForPresses(): void {
  if (pressListener) return;
  try {
    pressListener = listenForShortcutPresses((event) => {
      if (event?.state !== "Pressed" || event.shortcut !== held) return;
      triggerCaptureCommand().catch((error) => {
        console.error(`[shortcut] opening the quick capture failed: ${errorText(error)}`);
      });
    });
  } catch {
    pressListener = null;
  }
}

/** Registers with the platform: a shortcut it reports as held already is released first. */
async function registerWithPlatform(accelerator: string): Promise<void> {
  listenForPresses();
  let already = false;
  try {
    already = await isShortcutRegistered(accelerator);
  } catch {
    already = false;
  }
  if (already) await unregisterShortcut(accelerator).catch(() => {});
  await registerShortcut(accelerator);
}

async function unregisterHeld(): Promise<void> {
  if (held === null) return;
  await unregisterShortcut(held).catch(() => {});
}

/** The tray's Capture item names the shortcut; failures change nothing else. Symbols read as
 *  one word ("⌘⇧K"); the key names shown elsewhere need their "+" ("Ctrl+Shift+K"). */
export function trayKeysOf(accelerator: string, mac: boolean = isMacPlatform()): string {
  return displayTokens(accelerator, mac).join(mac ? "" : "+");
}

async function updateTrayText(accelerator: string | null): Promise<void> {
  const keys = accelerator === null ? null : trayKeysOf(accelerator);
  await setCaptureMenuShortcut(keys).catch(() => {});
}

/**
 * Records a new global shortcut. When the platform refuses it, the one held before is
 * registered again, so the system keeps the shortcut that the setting and the tray still
 * name; the refusal's message reaches the caller.
 */
export async function registerGlobalShortcut(accelerator: string): Promise<void> {
  const previous = held;
  await unregisterHeld();
  held = null;
  try {
    await registerWithPlatform(accelerator);
  } catch (error) {
    if (previous !== null) {
      try {
        await registerWithPlatform(previous);
        held = previous;
      } catch {
        held = null;
      }
    }
    throw error;
  }
  held = accelerator;
  await setSetting("globalShortcut", accelerator);
  storedGlobalShortcut.set(accelerator);
  await updateTrayText(accelerator);
}

export async function clearGlobalShortcut(): Promise<void> {
  await unregisterHeld();
  held = null;
  await deleteSetting("globalShortcut");
  storedGlobalShortcut.set(null);
  await updateTrayText(null);
}

/** At launch: the stored shortcut is registered again; failures are silent. */
export async function loadGlobalShortcut(): Promise<void> {
  const stored = await getSetting("globalShortcut");
  storedGlobalShortcut.set(stored);
  await updateTrayText(stored);
  await unregisterAllShortcuts().catch(() => {});
  held = null;
  if (stored === null) return;
  try {
    await registerWithPlatform(stored);
    held = stored;
  } catch {
    held = null;
  }
}

/** The shortcut this page holds (for tests). */
export function heldGlobalShortcut(): string | null {
  return held;
}
