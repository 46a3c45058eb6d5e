// @vitest-environment happy-dom
// A refused update says why beneath the usual sentence; a network failure keeps the sentence
// alone in the banner. The host marks which is which.
import { afterEach, expect, it, vi } from "vitest";
import { openTestDatabase, type TestDatabase } from "../db/testing";
import type { UpdateMetadata } from "../host/updater";
import { mountView, press, unmountView } from "../kit/testMount";
import { UpdateBanner } from "./UpdateBanner";
import { UpdatesSection } from "./UpdatesSection";
import { checkForUpdate, setUpdaterPeerForTests } from "./updateState";

const UPDATE: UpdateMetadata = { rid: 7, currentVersion: "1.2.0", version: "1.3.0", date: "", body: "", rawJson: {} };
const GENERIC_CHECK = "Couldn't check for updates. Check your internet connection and try again.";
const GENERIC_INSTALL = "The update couldn't be installed. It will be offered again next time.";

let t: TestDatabase | null = null;

afterEach(async () => {
  await unmountView();
  await t?.close();
  t = null;
  setUpdaterPeerForTests(null);
});

function peer(check: () => Promise<UpdateMetadata | null>, install: () => Promise<void> = async () => {}) {
  setUpdaterPeerForTests({
    enabled: vi.fn(async () => true),
    check: vi.fn(check),
    downloadAndInstall: vi.fn(install),
    restart: vi.fn(async () => {}),
  });
}

const detail = (box: HTMLElement, id: string) => box.querySelector(`[data-testid="${id}"]`)?.textContent ?? null;

it.each([
  ["no signature", { code: "refused", message: "The update has no signature" }, "The update has no signature"],
  ["a plain-http download", { code: "refused", message: "The update's download is not an https address: http://x/q" }, "The update's download is not an https address: http://x/q"],
  ["a malformed manifest", { code: "refused", message: "The update feed's answer is not an update manifest" }, "The update feed's answer is not an update manifest"],
  ["an unreachable feed", { code: "network", message: "Couldn't check for updates: Could not resolve host" }, "Couldn't check for updates: Could not resolve host"],
])("a check that fails for %s keeps the section's sentence and says why beneath it", async (_name, failure, shown) => {
  t = await openTestDatabase({ commands: { "plugin:app|version": () => "1.2.0" } });
  peer(() => Promise.reject(failure));
  const box = await mountView(<UpdatesSection />);
  await press([...box.querySelectorAll("button")].find((b) => b.textContent === "Check for updates"));
  expect(box.querySelector('[role="alert"]')?.textContent).toContain(GENERIC_CHECK);
  expect(detail(box, "updates-error-detail")).toBe(shown);
});

it.each([
  ["a bad signature", { code: "refused", message: "The update's signature is not valid: the signature does not match the file" }, "The update's signature is not valid: the signature does not match the file"],
  ["a cut download", { code: "refused", message: "The update download broke off before its end" }, "The update download broke off before its end"],
  ["a dropped connection", { code: "network", message: "Couldn't download the update: Connection reset" }, null],
])("an installation that fails for %s shows the banner's line and the refusal's reason", async (_name, failure, shown) => {
  peer(
    async () => UPDATE,
    () => Promise.reject(failure),
  );
  await checkForUpdate();
  const box = await mountView(<UpdateBanner />);
  await press([...box.querySelectorAll("button")].find((b) => b.textContent === "Update now"));
  expect(box.textContent).toContain(GENERIC_INSTALL);
  expect(detail(box, "update-banner-refusal")).toBe(shown);
  expect(box.textContent).toContain("Try again");
});
