// @vitest-environment happy-dom
// Opening the tag picker never picks: however it opens (a click, Enter or Space on its trigger,
// the caller's open signal), the first row is only highlighted. An Enter held down on the
// trigger keeps sending key presses after the picker took the focus; those are the opening
// press, not a choice.
import { act, useState } from "react";
import { afterEach, describe, expect, test } from "vitest";
import { mountView, settle, unmountView } from "../testMount";
import { TagPicker, type PickerTag } from "./TagPicker";

const TAGS: PickerTag[] = [
  { id: "a", name: "album", colorHex: "#ff0000" },
  { id: "b", name: "book", colorHex: "#00ff00" },
];

let picked: string[] = [];
let raiseSignal: () => void = () => {};

function Host() {
  const [signal, setSignal] = useState(0);
  raiseSignal = () => setSignal((n) => n + 1);
  return <TagPicker tags={TAGS} openSignal={signal} onPick={(t) => void picked.push(t.name)} />;
}

const trigger = () => document.querySelector<HTMLButtonElement>(".tag-picker__trigger")!;
const field = () => document.querySelector<HTMLInputElement>(".tag-picker__search");

async function key(target: Element, type: "keydown" | "keyup", key: string, repeat = false): Promise<void> {
  await act(async () => {
    target.dispatchEvent(new KeyboardEvent(type, { key, code: key === " " ? "Space" : key, repeat, bubbles: true, cancelable: true }));
  });
  await settle();
}

/** What a browser does for a key that activates the focused trigger: its press, the click,
 *  presses the held key repeats into whatever has the focus by then, and the release. */
async function activateWith(name: "Enter" | " ", repeats: { repeat: boolean }[]): Promise<void> {
  trigger().focus();
  await key(trigger(), "keydown", name);
  await act(async () => trigger().click());
  await settle();
  for (const r of repeats) await key(document.activeElement ?? document.body, "keydown", name, r.repeat);
  await key(document.activeElement ?? document.body, "keyup", name);
}

afterEach(async () => {
  await unmountView();
  picked = [];
});

describe("opening the tag picker", () => {
  test.each([
    ["a click", async () => act(async () => trigger().click())],
    ["Enter on the trigger", () => activateWith("Enter", [])],
    ["Enter held on the trigger, repeating", () => activateWith("Enter", [{ repeat: true }, { repeat: true }])],
    // Some engines do not mark repeated presses: still the same press until the key is let go.
    ["Enter held on the trigger, repeats unmarked", () => activateWith("Enter", [{ repeat: false }])],
    ["Space on the trigger", () => activateWith(" ", [{ repeat: true }])],
    ["the caller's open signal", async () => act(async () => raiseSignal())],
  ])("by %s picks nothing", async (_how, open) => {
    await mountView(<Host />);
    await open();
    await settle();
    expect(field()).not.toBeNull();
    expect(document.activeElement).toBe(field());
    expect(picked).toEqual([]);
  });

  test("a fresh Enter once it is open picks the highlighted row", async () => {
    await mountView(<Host />);
    await activateWith("Enter", [{ repeat: true }]);
    await key(field()!, "keydown", "Enter");
    expect(picked).toEqual(["album"]);
  });
});
