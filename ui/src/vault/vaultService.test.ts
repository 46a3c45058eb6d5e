// The vault's state against the real host's vault commands and its workspace database.

import { afterAll, afterEach, beforeAll, beforeEach, expect, test, vi } from "vitest";
import { getSetting } from "../db/settings";
import { startTestHost, type TestHost } from "./testHost";
import {
  changeVaultPassword,
  clampAutoLockMinutes,
  ensureUnlocked,
  lock,
  readAutoLockMinutes,
  requestVaultModal,
  resetVaultStateForTests,
  sealText,
  setAutoLockMinutes,
  setUpVault,
  unlockVault,
  vaultModalRequest,
  vaultState,
  loadVault,
  openText,
} from "./vaultService";

// Every set-up and unlock derives a key with 64 MiB of Argon2 in the host: slow while the
// other suites run beside these.
vi.setConfig({ testTimeout: 120_000, hookTimeout: 120_000 });

let host: TestHost;

beforeAll(async () => {
  host = await startTestHost();
}, 30_000);

afterAll(async () => {
  await host?.stop();
});

beforeEach(async () => {
  resetVaultStateForTests();
  await host.invoke("vault_lock");
  await host.execute("DELETE FROM vault");
  await host.execute("DELETE FROM app_setting WHERE key = 'vaultAutoLockMinutes'");
});

afterEach(() => {
  vi.useRealTimers();
});

test.each([
  [null, 15],
  ["0", 15],
  ["-5", 15],
  ["abc", 15],
  ["2000", 2000],
  ["30", 30],
])("the setting %s loads as %i minutes", (stored, minutes) => {
  expect(readAutoLockMinutes(stored)).toBe(minutes);
});

test("saved minutes are rounded and held to 1–1440", async () => {
  expect([clampAutoLockMinutes(2000), clampAutoLockMinutes(0), clampAutoLockMinutes(4.6)]).toEqual([1440, 1, 5]);
  await setAutoLockMinutes(2000);
  expect(await getSetting("vaultAutoLockMinutes")).toBe("1440");
  expect(vaultState.get().autoLockMinutes).toBe(1440);
});

test("set up, lock, a wrong password, unlock, and a changed password", async () => {
  await setUpVault("first-pass");
  expect(vaultState.get()).toMatchObject({ hasVault: true, isUnlocked: true });
  await expect(setUpVault("again-pass")).rejects.toMatchObject({ kind: "alreadySetup", message: "Vault is already set up" });
  const envelope = await sealText("hello");
  await lock();
  expect(await host.invoke("vault_is_unlocked")).toBe(false);
  // Locked: no host call at all.
  await expect(openText(envelope)).rejects.toMatchObject({ kind: "locked", message: "Vault must be unlocked for this operation" });

  await expect(unlockVault("wrong-pass")).rejects.toMatchObject({ kind: "wrongPassword" });
  expect(vaultState.get().isUnlocked).toBe(false);
  await unlockVault("first-pass");
  expect(await openText(envelope)).toBe("hello");

  await changeVaultPassword("first-pass", "second-pass");
  await lock();
  await expect(unlockVault("first-pass")).rejects.toMatchObject({ kind: "wrongPassword" });
  await unlockVault("second-pass");
  expect(await openText(envelope)).toBe("hello");
});

test("a page load finds the vault locked and drops a key the host still holds", async () => {
  await setUpVault("first-pass");
  resetVaultStateForTests(); // a reload of the page
  await loadVault({ dropHostKey: true });
  expect(vaultState.get()).toMatchObject({ hasVault: true, isUnlocked: false });
  expect(await host.invoke("vault_is_unlocked")).toBe(false);
});

test("the vault locks itself 60 to 90 s after its last use, whatever else the user does", async () => {
  vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "Date"] });
  await setAutoLockMinutes(1);
  await setUpVault("first-pass");
  vi.advanceTimersByTime(30_000);
  await sealText("use"); // vault use at 30 s
  vi.advanceTimersByTime(60_000); // tick at 90 s: 60 s since use
  await vi.waitFor(() => expect(vaultState.get().isUnlocked).toBe(false));
  expect(await host.invoke("vault_is_unlocked")).toBe(false);
});

test("a second dialog request settles the first with false; ensure unlocked asks for set-up without a vault", async () => {
  const first = requestVaultModal("setup");
  const second = ensureUnlocked();
  expect(await first).toBe(false);
  expect(vaultModalRequest.get()?.kind).toBe("setup");
  vaultModalRequest.get()?.resolve(true);
  expect(await second).toBe(true);
});
