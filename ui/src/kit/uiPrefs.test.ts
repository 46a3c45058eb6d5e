import { afterEach, beforeEach, describe, expect, test } from "vitest";
import { openTestDatabase, type TestDatabase } from "../db/testing";
import { loadUiPrefs, loadUiPrefsOnce, setUiPref, uiPrefs, uiPrefsLoaded } from "./uiPrefs";

let t: TestDatabase;
const stored = (key: string) =>
  (t.sqlite.prepare("SELECT value FROM app_setting WHERE key = ?").get(key) as { value: string } | undefined)?.value;

beforeEach(async () => {
  t = await openTestDatabase();
  uiPrefs.set({ sidebarCollapsed: false, detailAsideCollapsed: false });
  uiPrefsLoaded.set(false);
});
afterEach(async () => {
  await t.close();
});

describe("uiPrefs", () => {
  test.each([
    ["true", true],
    ["false", false],
    ["TRUE", false],
    ["1", false],
  ])("a stored %j reads as %s, and subscribers hear of it once", async (value, expected) => {
    t.sqlite.prepare("INSERT INTO app_setting (key, value) VALUES ('sidebarCollapsed', ?)").run(value);
    let told = 0;
    const stop = uiPrefs.subscribe(() => told++);
    await loadUiPrefs();
    stop();
    expect(uiPrefs.get()).toEqual({ sidebarCollapsed: expected, detailAsideCollapsed: false });
    expect(told).toBeLessThanOrEqual(1);
    expect(uiPrefsLoaded.get()).toBe(true);
  });

  test("setUiPref shows the change at once and stores true/false", async () => {
    setUiPref("detailAsideCollapsed", true);
    expect(uiPrefs.get().detailAsideCollapsed).toBe(true);
    await new Promise((r) => setTimeout(r, 10));
    expect(stored("detailAsideCollapsed")).toBe("true");
    setUiPref("detailAsideCollapsed", false);
    await new Promise((r) => setTimeout(r, 10));
    expect(stored("detailAsideCollapsed")).toBe("false");
  });

  test("a failed write is ignored and the value stays", async () => {
    t.sqlite.exec("DROP TABLE app_setting");
    setUiPref("sidebarCollapsed", true);
    await new Promise((r) => setTimeout(r, 10));
    expect(uiPrefs.get().sidebarCollapsed).toBe(true);
  });

  test("without readable settings every preference is false and loading still ends", async () => {
    uiPrefs.set({ sidebarCollapsed: true, detailAsideCollapsed: true });
    t.sqlite.exec("DROP TABLE app_setting");
    await loadUiPrefs();
    expect(uiPrefs.get()).toEqual({ sidebarCollapsed: false, detailAsideCollapsed: false });
    expect(uiPrefsLoaded.get()).toBe(true);
  });

  test("the page reads them once: the launch step after the first frame keeps a change made in between", async () => {
    await loadUiPrefsOnce();
    expect(uiPrefs.get().sidebarCollapsed).toBe(false);
    // A read now would answer false: the settings are gone and the change is not stored.
    t.sqlite.exec("DROP TABLE app_setting");
    setUiPref("sidebarCollapsed", true);
    await loadUiPrefsOnce();
    expect(uiPrefs.get().sidebarCollapsed).toBe(true);
  });
});
