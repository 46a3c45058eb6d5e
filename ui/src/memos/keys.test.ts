import { describe, expect, it } from "vitest";
import { listNavigation, type NavPress } from "./keys";
import { clickAction, rangeSelected, toggled, NO_SELECTION, withoutMissing } from "./selection/selection";

const keys = { down: "j", up: "k" };
const press = (key: string, mods: Partial<NavPress> = {}): NavPress => ({ key, altKey: false, metaKey: false, ctrlKey: false, ...mods });

describe("listNavigation", () => {
  const cases: [string, NavPress, number | null, unknown][] = [
    ["j from no highlight goes to the first row", press("j"), null, { kind: "move", index: 0 }],
    ["k from no highlight goes to the first row", press("k"), null, { kind: "move", index: 0 }],
    ["J moves down like j", press("J"), 1, { kind: "move", index: 2 }],
    ["ArrowDown stops at the last row", press("ArrowDown"), 4, { kind: "move", index: 4 }],
    ["ArrowUp stops at the first row", press("ArrowUp"), 0, { kind: "move", index: 0 }],
    ["Control-j jumps to the last row", press("j", { ctrlKey: true }), 1, { kind: "move", index: 4 }],
    ["Command-k jumps to the first row", press("k", { metaKey: true }), 3, { kind: "move", index: 0 }],
    ["Alt does nothing", press("j", { altKey: true }), 1, null],
    ["Enter opens the highlighted row", press("Enter"), 2, { kind: "open", index: 2 }],
    ["Enter without a highlight does nothing", press("Enter"), null, null],
    ["Escape removes the highlight", press("Escape"), 2, { kind: "clear" }],
    ["other keys do nothing", press("x"), 2, null],
  ];
  it.each(cases)("%s", (_name, p, highlight, expected) => {
    expect(listNavigation(p, 5, highlight, keys)).toEqual(expected);
  });

  it("uses the configured keys and does nothing without rows", () => {
    expect(listNavigation(press("n"), 5, 0, { down: "n", up: "p" })).toEqual({ kind: "move", index: 1 });
    expect(listNavigation(press("j"), 5, 0, { down: "n", up: "p" })).toBeNull();
    expect(listNavigation(press("j"), 0, null, keys)).toBeNull();
  });
});

describe("selection", () => {
  const visible = ["a", "b", "c", "d", "e"];

  it("a Shift-click outside select mode selects the memo alone", () => {
    expect(rangeSelected(NO_SELECTION, "c", visible)).toEqual({ selectMode: true, selected: new Set(["c"]), anchor: "c" });
  });

  it("a Shift-click adds the visible rows from the anchor to the memo", () => {
    const s = rangeSelected(toggled(NO_SELECTION, "b"), "d", visible);
    expect([...s.selected]).toEqual(["b", "c", "d"]);
    expect(s.anchor).toBe("b");
    expect([...rangeSelected(s, "a", visible).selected].sort()).toEqual(["a", "b", "c", "d"]);
  });

  it("a Shift-click on a memo that is not visible toggles only that memo", () => {
    const s = rangeSelected(toggled(NO_SELECTION, "b"), "zz", visible);
    expect([...s.selected]).toEqual(["b", "zz"]);
    const hiddenAnchor = rangeSelected(toggled(NO_SELECTION, "gone"), "d", visible);
    expect([...hiddenAnchor.selected]).toEqual(["gone", "d"]);
  });

  it("reads a click by its modifiers", () => {
    const click = (m: Partial<{ shiftKey: boolean; metaKey: boolean; ctrlKey: boolean; altKey: boolean }>) => ({
      shiftKey: false,
      metaKey: false,
      ctrlKey: false,
      altKey: false,
      ...m,
    });
    expect(clickAction(click({}), false)).toBe("open");
    expect(clickAction(click({}), true)).toBe("toggle");
    expect(clickAction(click({ ctrlKey: true }), false)).toBe("toggle");
    expect(clickAction(click({ shiftKey: true }), false)).toBe("range");
    expect(clickAction(click({ shiftKey: true, metaKey: true }), true)).toBe("toggle");
  });

  it("forgets ids that no longer exist", () => {
    const s = { selectMode: true, selected: new Set(["a", "b", "c"]), anchor: "b" };
    expect(withoutMissing(s, new Set(["a", "b", "c", "d"]))).toBe(s);
    expect(withoutMissing(s, new Set(["a", "c"]))).toEqual({ selectMode: true, selected: new Set(["a", "c"]), anchor: null });
  });
});
