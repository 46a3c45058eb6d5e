// The platform's window service, for the window of a label.

import { invoke } from "../ipc";

export async function showWindow(label: string): Promise<void> {
  await invoke<null>("plugin:window|show", { label });
}

export async function focusWindow(label: string): Promise<void> {
  await invoke<null>("plugin:window|set_focus", { label });
}

/** Lets the user move the window by the pointer held down now. */
export async function startDragging(label: string): Promise<void> {
  await invoke<null>("plugin:window|start_dragging", { label });
}

export async function hideWindow(label: string): Promise<void> {
  await invoke<null>("plugin:window|hide", { label });
}

/** Sizes the window in logical (device-independent) units. */
export async function setWindowSize(label: string, width: number, height: number): Promise<void> {
  await invoke<null>("plugin:window|set_size", { label, value: { Logical: { width, height } } });
}

/** Whether the calling window shows what lies behind it (a frameless window where a compositor
 *  blends it); without a compositor the window is opaque and the page fills it. */
export async function windowSeeThrough(): Promise<boolean> {
  return invoke<boolean>("window_see_through");
}
