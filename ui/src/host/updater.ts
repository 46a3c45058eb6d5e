// The host's updater service: the check, the download-and-install with its progress events,
// and the process restart.

import { invoke, listen } from "../ipc";

export interface UpdateMetadata {
  rid: number;
  currentVersion: string;
  version: string;
  date: string;
  body: string;
  rawJson: unknown;
}

export type DownloadEvent =
  | { event: "Started"; data: { contentLength: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished"; data: Record<string, never> };

/** The newer update the feed offers, or null. */
export function checkUpdate(): Promise<UpdateMetadata | null> {
  return invoke<UpdateMetadata | null>("plugin:updater|check");
}

/** Downloads the update, checks its signature and installs it, telling `onEvent` how it goes. */
export async function downloadAndInstall(rid: number, onEvent: (event: DownloadEvent) => void): Promise<void> {
  const stop = listen<{ rid: number } & DownloadEvent>("updater://progress", (payload) => {
    if (payload.rid === rid) onEvent(payload);
  });
  try {
    await invoke<null>("plugin:updater|download_and_install", { rid });
  } finally {
    stop();
  }
}

/** Restarts the application from its (new) executable. */
export async function restartApp(): Promise<void> {
  await invoke<null>("plugin:process|restart");
}

/** The message of a check or installation the host refused (a feed, an update or an
 *  installation it will not trust or cannot use); null for a failure to reach the network. */
export function refusalOf(error: unknown): string | null {
  if (!error || typeof error !== "object") return null;
  const { code, message } = error as { code?: unknown; message?: unknown };
  return code === "refused" && typeof message === "string" ? message : null;
}
