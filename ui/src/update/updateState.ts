// The update state the banner and the Updates section show, and the operations that move it.

import { updaterEnabled } from "../host/shell";
import { checkUpdate, downloadAndInstall, refusalOf, restartApp, type UpdateMetadata } from "../host/updater";
import { errorText } from "../ipc";
import { createStore } from "../core/store";
import { REOPEN_MARKER_KEY } from "../kit/reopenMarker";

export type UpdateStatus = "idle" | "checking" | "available" | "uptodate" | "downloading" | "installed" | "error";

export interface UpdateState {
  status: UpdateStatus;
  availableVersion: string | null;
  downloadPct: number | null;
  error: string | null;
  /** With an error: the refusal's own message when the host refused the feed or the update
   *  (not when the network failed). */
  refusal: string | null;
  dismissed: boolean;
}

export const INITIAL_UPDATE_STATE: UpdateState = {
  status: "idle",
  availableVersion: null,
  downloadPct: null,
  error: null,
  refusal: null,
  dismissed: false,
};

export const updateState = createStore<UpdateState>(INITIAL_UPDATE_STATE);

/** The host's services; tests put a fake in their place. */
export interface UpdaterPeer {
  enabled(): Promise<boolean>;
  check: typeof checkUpdate;
  downloadAndInstall: typeof downloadAndInstall;
  restart(): Promise<void>;
}

const HOST_PEER: UpdaterPeer = { enabled: updaterEnabled, check: checkUpdate, downloadAndInstall, restart: restartApp };

let peer: UpdaterPeer = HOST_PEER;
let kept: UpdateMetadata | null = null;
let enabledAnswer: Promise<boolean> | null = null;

export function setUpdaterPeerForTests(next: UpdaterPeer | null): void {
  peer = next ?? HOST_PEER;
  kept = null;
  enabledAnswer = null;
  updateState.set(INITIAL_UPDATE_STATE);
}

function patch(change: Partial<UpdateState>): void {
  updateState.update((s) => ({ ...s, ...change }));
}

/** Asked once per page; a failed call counts as false. */
function updatesEnabled(): Promise<boolean> {
  enabledAnswer ??= peer.enabled().then(
    (v) => v === true,
    () => false,
  );
  return enabledAnswer;
}

export async function checkForUpdate({ silent = false }: { silent?: boolean } = {}): Promise<void> {
  if (!(await updatesEnabled())) return;
  const { status } = updateState.get();
  if (status === "checking" || status === "downloading") return;
  patch(silent ? { status: "checking", error: null, refusal: null } : { status: "checking", error: null, refusal: null, dismissed: false });
  try {
    const found = await peer.check();
    if (found) {
      kept = found;
      patch({ status: "available", availableVersion: found.version, dismissed: false });
    } else {
      kept = null;
      patch({ status: "uptodate", availableVersion: null });
    }
  } catch (error) {
    kept = null;
    patch({ status: "error", error: errorText(error), refusal: refusalOf(error) });
  }
}

export async function installUpdate(): Promise<void> {
  if (!kept || updateState.get().status === "downloading") return;
  const update = kept;
  patch({ status: "downloading", downloadPct: null, error: null, refusal: null });
  let expected = 0;
  let received = 0;
  try {
    await peer.downloadAndInstall(update.rid, (e) => {
      if (e.event === "Started") {
        expected = e.data.contentLength ?? 0;
        received = 0;
        patch({ downloadPct: expected > 0 ? 0 : null });
      } else if (e.event === "Progress") {
        received += e.data.chunkLength;
        if (expected > 0) patch({ downloadPct: Math.min(100, Math.round((received / expected) * 100)) });
      } else {
        patch({ downloadPct: 100 });
      }
    });
  } catch (error) {
    patch({ status: "error", error: errorText(error), refusal: refusalOf(error) });
    return;
  }
  patch({ status: "installed" });
  try {
    window.localStorage.setItem(REOPEN_MARKER_KEY, "true");
  } catch {
    // The restarted window then follows its launch setting; the update is in place anyway.
  }
  await peer.restart().catch((error: unknown) => patch({ status: "error", error: errorText(error) }));
}

/**
 * The banner's and the section's "Try again": installs the kept update, or, when the failure
 * was a check's (which forgets the update), checks again.
 */
export function retryUpdate(): Promise<void> {
  return kept ? installUpdate() : checkForUpdate();
}

export function dismissUpdate(): void {
  patch({ dismissed: true });
}

/** Whether the banner shows for this state. */
export function bannerShown(s: UpdateState): boolean {
  if (s.dismissed) return false;
  return (
    s.status === "available" ||
    s.status === "downloading" ||
    s.status === "installed" ||
    (s.status === "error" && s.availableVersion !== null)
  );
}

export function bannerText(s: UpdateState): string {
  switch (s.status) {
    case "installed":
      return "Update installed. Restarting Quenlow…";
    case "downloading":
      return s.downloadPct === null ? "Downloading update…" : `Downloading update · ${s.downloadPct}%`;
    case "error":
      return "The update couldn't be installed. It will be offered again next time.";
    default:
      return s.availableVersion
        ? `A new version of Quenlow is available (${s.availableVersion}).`
        : "A new version of Quenlow is available.";
  }
}

/** The Updates section's status after "Quenlow <version>". */
export function sectionStatusText(s: UpdateState): string {
  switch (s.status) {
    case "uptodate":
      return " · up to date";
    case "available":
      return s.availableVersion ? ` · ${s.availableVersion} available` : " · update available";
    case "downloading":
      return s.downloadPct === null ? " · downloading…" : ` · downloading ${s.downloadPct}%`;
    case "installed":
      return " · restarting…";
    default:
      return "";
  }
}
