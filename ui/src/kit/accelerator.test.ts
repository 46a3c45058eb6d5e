import { describe, expect, test } from "vitest";
import { acceleratorOf, displayTokens, type KeyPress } from "./accelerator";
import { trayKeysOf } from "./globalShortcut";

function press(code: string, mods: Partial<Omit<KeyPress, "code">> = {}): KeyPress {
  return { code, metaKey: false, ctrlKey: false, altKey: false, shiftKey: false, ...mods };
}

describe("acceleratorOf", () => {
  test.each([
    ["Cmd+K", press("KeyK", { metaKey: true }), true, "CommandOrControl+K"],
    ["Ctrl+K", press("KeyK", { ctrlKey: true }), true, "Control+K"],
    ["Cmd+Ctrl+K", press("KeyK", { metaKey: true, ctrlKey: true }), true, "CommandOrControl+K"],
    ["K alone", press("KeyK"), true, null],
    ["Shift alone", press("ShiftLeft", { shiftKey: true }), true, null],
    ["Cmd+Shift+K", press("KeyK", { metaKey: true, shiftKey: true }), true, "CommandOrControl+Shift+K"],
    ["Cmd+Alt+Shift+Space", press("Space", { metaKey: true, altKey: true, shiftKey: true }), true, "CommandOrControl+Alt+Shift+Space"],
    ["Ctrl+Up", press("ArrowUp", { ctrlKey: true }), true, "Control+Up"],
    ["Cmd+/", press("Slash", { metaKey: true }), true, "CommandOrControl+/"],
    ["Cmd+1", press("Digit1", { metaKey: true }), true, "CommandOrControl+1"],
    ["Alt+F5", press("F5", { altKey: true }), true, "Alt+F5"],
    ["Cmd+Numpad1 has no name", press("Numpad1", { metaKey: true }), true, null],
    // Elsewhere the Control key is the CommandOrControl key.
    ["Ctrl+K elsewhere", press("KeyK", { ctrlKey: true }), false, "CommandOrControl+K"],
    ["Ctrl+Shift+K elsewhere", press("KeyK", { ctrlKey: true, shiftKey: true }), false, "CommandOrControl+Shift+K"],
    ["Super+K elsewhere", press("KeyK", { metaKey: true }), false, null],
  ])("%s", (_name, p, mac, expected) => {
    expect(acceleratorOf(p, mac)).toBe(expected);
  });
});

describe("displayTokens", () => {
  test.each([
    ["CommandOrControl+Shift+Space", true, ["⌘", "⇧", "Space"]],
    ["Control+Alt+Enter", true, ["⌃", "⌥", "⏎"]],
    ["CommandOrControl+K", false, ["Ctrl", "K"]],
    ["Control+Alt+Shift+K", false, ["Ctrl", "Alt", "Shift", "K"]],
  ])("%s", (accelerator, mac, tokens) => {
    expect(displayTokens(accelerator, mac)).toEqual(tokens);
  });
});

test.each([
  ["CommandOrControl+Shift+Space", true, "⌘⇧Space"],
  ["CommandOrControl+Shift+Space", false, "Ctrl+Shift+Space"],
])("the tray names %s (mac %s) as %s", (accelerator, mac, text) => {
  expect(trayKeysOf(accelerator, mac as boolean)).toBe(text);
});
