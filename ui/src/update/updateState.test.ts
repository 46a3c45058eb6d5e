// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import type { DownloadEvent, UpdateMetadata } from "../host/updater";
import { REOPEN_MARKER_KEY } from "../kit/reopenMarker";
import {
  bannerShown,
  bannerText,
  checkForUpdate,
  dismissUpdate,
  installUpdate,
  retryUpdate,
  sectionStatusText,
  setUpdaterPeerForTests,
  updateState,
  type UpdaterPeer,
} from "./updateState";

const UPDATE: UpdateMetadata = { rid: 7, currentVersion: "1.2.0", version: "1.3.0", date: "", body: "", rawJson: {} };

function fakePeer(overrides: Partial<UpdaterPeer> = {}) {
  const peer = {
    enabled: vi.fn(async () => true),
    check: vi.fn(async () => UPDATE as UpdateMetadata | null),
    downloadAndInstall: vi.fn(async (_rid: number, _on: (e: DownloadEvent) => void) => {}),
    restart: vi.fn(async () => {}),
    ...overrides,
  };
  setUpdaterPeerForTests(peer);
  return peer;
}

afterEach(() => {
  setUpdaterPeerForTests(null);
  window.localStorage.clear();
});

describe("checking", () => {
  it("never leaves idle where the build offers no updates", async () => {
    const peer = fakePeer({ enabled: vi.fn(async () => false) });
    await checkForUpdate();
    await checkForUpdate({ silent: true });
    expect(updateState.get().status).toBe("idle");
    expect(peer.check).not.toHaveBeenCalled();
    expect(peer.enabled).toHaveBeenCalledTimes(1);
  });

  it("ignores a second check while one runs", async () => {
    let answer!: (u: UpdateMetadata | null) => void;
    const peer = fakePeer({ check: vi.fn(() => new Promise<UpdateMetadata | null>((r) => (answer = r))) });
    const first = checkForUpdate();
    await vi.waitFor(() => expect(updateState.get().status).toBe("checking"));
    await checkForUpdate();
    answer(UPDATE);
    await first;
    expect(peer.check).toHaveBeenCalledTimes(1);
    expect(updateState.get()).toMatchObject({ status: "available", availableVersion: "1.3.0" });
  });

  it("keeps a dismissed banner hidden through silent checks, and shows it after one by hand", async () => {
    fakePeer({ check: vi.fn(async () => null) });
    await checkForUpdate();
    expect(sectionStatusText(updateState.get())).toBe(" · up to date");
    dismissUpdate();
    await checkForUpdate({ silent: true });
    expect(updateState.get().dismissed).toBe(true);
    await checkForUpdate();
    expect(updateState.get().dismissed).toBe(false);
  });

  it("a failed silent check shows nothing in the banner", async () => {
    fakePeer({ check: vi.fn(async () => Promise.reject("Couldn't check for updates: timeout")) });
    await checkForUpdate({ silent: true });
    expect(updateState.get()).toMatchObject({ status: "error", error: "Couldn't check for updates: timeout" });
    expect(bannerShown(updateState.get())).toBe(false);
  });
});

describe("installing", () => {
  it.each([
    { events: [{ event: "Started", data: { contentLength: 1000 } }, { event: "Progress", data: { chunkLength: 512 } }], text: "Downloading update · 51%" },
    { events: [{ event: "Started", data: { contentLength: null } }, { event: "Progress", data: { chunkLength: 512 } }], text: "Downloading update…" },
    { events: [{ event: "Started", data: { contentLength: 100 } }, { event: "Progress", data: { chunkLength: 250 } }], text: "Downloading update · 100%" },
  ] as { events: DownloadEvent[]; text: string }[])("shows $text", async ({ events, text }) => {
    let seen = "";
    fakePeer({
      downloadAndInstall: vi.fn(async (_rid: number, on: (e: DownloadEvent) => void) => {
        for (const e of events) on(e);
        seen = bannerText(updateState.get());
      }),
    });
    await checkForUpdate();
    await installUpdate();
    expect(seen).toBe(text);
  });

  it("restarts after an installation, with the reopen marker set", async () => {
    const peer = fakePeer();
    await checkForUpdate();
    await installUpdate();
    expect(peer.downloadAndInstall).toHaveBeenCalledWith(7, expect.any(Function));
    expect(updateState.get().status).toBe("installed");
    expect(bannerText(updateState.get())).toBe("Update installed. Restarting Quenlow…");
    expect(window.localStorage.getItem(REOPEN_MARKER_KEY)).toBe("true");
    expect(peer.restart).toHaveBeenCalledTimes(1);
  });

  it("keeps the update after a failed installation, so Try again installs it", async () => {
    const peer = fakePeer({
      downloadAndInstall: vi
        .fn()
        .mockRejectedValueOnce("The update's signature is not valid: the signature does not match the file")
        .mockResolvedValueOnce(undefined),
    });
    await checkForUpdate();
    await installUpdate();
    const failed = updateState.get();
    expect(failed.status).toBe("error");
    expect(bannerShown(failed)).toBe(true);
    expect(bannerText(failed)).toBe("The update couldn't be installed. It will be offered again next time.");
    await retryUpdate();
    expect(peer.downloadAndInstall).toHaveBeenCalledTimes(2);
    expect(updateState.get().status).toBe("installed");
  });

  it("after a check fails with a version known, Try again checks again", async () => {
    const peer = fakePeer({ check: vi.fn().mockResolvedValueOnce(UPDATE).mockRejectedValueOnce("offline").mockResolvedValueOnce(UPDATE) });
    await checkForUpdate();
    await checkForUpdate();
    expect(updateState.get()).toMatchObject({ status: "error", availableVersion: "1.3.0" });
    await retryUpdate();
    expect(peer.downloadAndInstall).not.toHaveBeenCalled();
    expect(peer.check).toHaveBeenCalledTimes(3);
    expect(updateState.get().status).toBe("available");
  });
});
