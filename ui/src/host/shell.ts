// The application shell's commands: the capture shortcut, the updater flag, the system opener,
// desktop notifications and the window's compositing.

import { hasHost, invoke } from "../ipc";

/** Starts a capture as the global shortcut does. */
export async function triggerCaptureCommand(): Promise<void> {
  await invoke<null>("trigger_capture_command");
}

/** The capture the panel shows now, asked once its page listens for the capture events (those
 *  sent before were lost to it): null while the panel is hidden; else its context, or null
 *  while it is being read. */
export function capturePanelReady<T>(): Promise<{ context: T | null } | null> {
  return invoke<{ context: T | null } | null>("capture_panel_ready");
}

/** The tray's "Capture" item shows these keys beside it (none without). */
export async function setCaptureMenuShortcut(keys: string | null): Promise<void> {
  await invoke<null>("set_capture_menu_shortcut", { keys });
}

/** Whether this build offers updates. */
export function updaterEnabled(): Promise<boolean> {
  return invoke<boolean>("updater_enabled");
}

/** Hands an address to the system opener; fails with the record of code "open_url". */
export async function openExternalUrl(url: string): Promise<void> {
  await invoke<null>("open_external_url", { url });
}

export async function sendAppNotification(title: string, body: string): Promise<void> {
  await invoke<null>("send_app_notification", { title, body });
}

/** The application's version. */
export function appVersion(): Promise<string> {
  return invoke<string>("plugin:app|version");
}

/** Shows a file or folder in the system's file manager. */
export async function revealItemInDir(path: string): Promise<void> {
  await invoke<null>("plugin:opener|reveal_item_in_dir", { path });
}

/** Reads the application in front as a capture would, without making a capture. */
export function testCaptureContext(): Promise<unknown> {
  return invoke<unknown>("test_capture_context");
}

/** Whether the host can show notifications (its notification service's permission query). */
export function notificationPermissionGranted(): Promise<boolean> {
  return invoke<boolean>("plugin:notification|is_permission_granted");
}

/** Asks for permission to notify; answers "granted", "denied" or "default". */
export function requestNotificationPermission(): Promise<string> {
  return invoke<string>("plugin:notification|request_permission");
}

/** A moment of the main window's start-up, told to the host (kept for start-up benchmarks). */
export type StartupMark = "firstFrame" | "listHead" | "listWhole";

/** `pageMs`: the page's own clock at that moment (milliseconds since its navigation began). */
export async function markStartup(name: StartupMark, pageMs: number): Promise<void> {
  await invoke<null>("mark_startup", { name, pageMs });
}

let accelerated: Promise<void> | null = null;

/**
 * Has this page's window composite with OpenGL from now on. The window paints on the processor
 * until then (far less memory), where WebGL draws slowly; a view awaits this before it makes its
 * first WebGL context. Asked once per page: every caller shares the one answer. Resolves at once
 * without a host, and also when the host refuses (the view then draws as it can).
 */
export function accelerateWindow(): Promise<void> {
  accelerated ??= hasHost()
    ? invoke<null>("accelerate_window").then(
        () => undefined,
        (error: unknown) => console.error("[window] compositing stays on the processor", error),
      )
    : Promise.resolve();
  return accelerated;
}
