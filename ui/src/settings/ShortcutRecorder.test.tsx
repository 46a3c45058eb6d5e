// @vitest-environment happy-dom
// The two combination recorders refuse each other's keys: a global grab of the command bar's
// shortcut would take it from Quenlow's own window and from every other program.
import { act } from "react";
import { afterEach, expect, it } from "vitest";
import { openTestDatabase, type TestDatabase } from "../db/testing";
import { mountView, press, settle, unmountView } from "../kit/testMount";
import { commandBarShortcut, DEFAULT_COMMAND_BAR_SHORTCUT } from "../kit/commandBarShortcut";
import { storedGlobalShortcut } from "../kit/globalShortcut";
import { ShortcutsSection } from "./GeneralSections";

let t: TestDatabase;

afterEach(async () => {
  await unmountView();
  await t.close();
  commandBarShortcut.set(DEFAULT_COMMAND_BAR_SHORTCUT);
  storedGlobalShortcut.set(undefined);
});

async function record(box: HTMLElement, recorder: string, init: KeyboardEventInit) {
  const card = box.querySelector(`[data-testid="${recorder}"]`)!;
  await press([...card.querySelectorAll("button")].find((b) => b.textContent === "Record new"));
  await act(async () => void window.dispatchEvent(new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init })));
  await settle();
  return box.querySelector(`[data-testid="${recorder}-error"]`)?.textContent ?? null;
}

it.each([
  {
    name: "the global capture refuses the command bar's keys",
    recorder: "global-shortcut",
    press: { code: "KeyK", key: "k", ctrlKey: true },
    error: "Ctrl+K opens the command bar. Choose another combination for the global capture.",
  },
  {
    name: "the global capture refuses a command bar moved elsewhere",
    commandBar: "CommandOrControl+Shift+P",
    recorder: "global-shortcut",
    press: { code: "KeyP", key: "P", ctrlKey: true, shiftKey: true },
    error: "Ctrl+Shift+P opens the command bar. Choose another combination for the global capture.",
  },
  {
    name: "the command bar refuses the global capture's keys",
    global: "CommandOrControl+Shift+Space",
    recorder: "command-bar-shortcut",
    press: { code: "Space", key: " ", ctrlKey: true, shiftKey: true },
    error: "Ctrl+Shift+Space is the global capture shortcut. Choose another combination for the command bar.",
  },
])("$name", async ({ commandBar, global, recorder, press: init, error }) => {
  t = await openTestDatabase({ commands: { "plugin:global-shortcut|register": () => null } });
  if (commandBar) commandBarShortcut.set(commandBar);
  storedGlobalShortcut.set(global ?? null);
  const box = await mountView(<ShortcutsSection />);
  expect(await record(box, recorder, init)).toBe(error);
  // Nothing was registered or stored.
  expect(t.bridge.calls).not.toContain("plugin:global-shortcut|register");
  expect(commandBarShortcut.get()).toBe(commandBar ?? DEFAULT_COMMAND_BAR_SHORTCUT);
  expect(storedGlobalShortcut.get()).toBe(global ?? null);
});

it("other combinations are taken", async () => {
  t = await openTestDatabase({
    commands: { "plugin:global-shortcut|register": () => null, "plugin:global-shortcut|is_registered": () => false },
  });
  storedGlobalShortcut.set("CommandOrControl+Shift+Space");
  const box = await mountView(<ShortcutsSection />);
  expect(await record(box, "global-shortcut", { code: "KeyJ", key: "J", ctrlKey: true, shiftKey: true })).toBeNull();
  expect(storedGlobalShortcut.get()).toBe("CommandOrControl+Shift+J");
  expect(await record(box, "command-bar-shortcut", { code: "KeyP", key: "p", ctrlKey: true })).toBeNull();
  expect(commandBarShortcut.get()).toBe("CommandOrControl+P");
});
