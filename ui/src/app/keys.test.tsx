// @vitest-environment happy-dom
import { act, useState } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, test } from "vitest";
import { KeyCover, useEscape, useKeyLayer, useKeyRecorder } from "./keys";

const heard: string[] = [];

/** A field that cancels its edit on Escape, inside a panel that closes on Escape, over a
 *  view and the frame that have keys of their own. */
function Window({ fieldCancels }: { fieldCancels: boolean }) {
  const [panelOpen, setPanelOpen] = useState(true);
  const [pickerOpen, setPickerOpen] = useState(true);
  useKeyLayer("frame", true, (e) => {
    if (e.key !== "Escape" && e.key !== "k") return false;
    heard.push(`frame:${e.key}`);
    return true;
  });
  useKeyLayer("view", true, (e) => {
    if (e.key !== "k") return false;
    heard.push("view:k");
    return true;
  });
  return (
    <div>
      <input
        data-testid="field"
        onKeyDown={(e) => {
          if (!fieldCancels || e.key !== "Escape") return;
          e.preventDefault();
          e.stopPropagation();
          heard.push("field:cancel");
        }}
      />
      {panelOpen && <Overlay name="panel" onClose={() => setPanelOpen(false)} />}
      {panelOpen && pickerOpen && <Overlay name="picker" onClose={() => setPickerOpen(false)} />}
    </div>
  );
}

function Overlay({ name, onClose }: { name: string; onClose: () => void }) {
  useEscape(true, () => {
    heard.push(`${name}:close`);
    onClose();
  });
  return <div data-testid={name} />;
}

/** A shortcut recorder beside the window's keys: while it records, it hears every press. */
function Recorder({ recording }: { recording: boolean }) {
  useKeyRecorder(recording, (e) => heard.push(`recorder:${e.key}`));
  return <Window fieldCancels />;
}

let root: Root;
let host: HTMLElement;

function press(target: Element, key: string): KeyboardEvent {
  const event = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true });
  act(() => void target.dispatchEvent(event));
  return event;
}

beforeEach(() => {
  heard.length = 0;
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
});

describe("the key dispatcher", () => {
  test("gives Escape to the innermost editor first: the field cancels, every overlay stays open", () => {
    act(() => root.render(<Window fieldCancels />));
    press(host.querySelector("[data-testid=field]")!, "Escape");
    expect(heard).toEqual(["field:cancel"]);
    expect(host.querySelector("[data-testid=panel]")).not.toBeNull();
    expect(host.querySelector("[data-testid=picker]")).not.toBeNull();
  });

  test("closes overlays newest first, one per press, before the frame hears Escape", () => {
    act(() => root.render(<Window fieldCancels={false} />));
    const field = host.querySelector("[data-testid=field]")!;
    const first = press(field, "Escape");
    expect(first.defaultPrevented).toBe(true);
    press(field, "Escape");
    press(field, "Escape");
    expect(heard).toEqual(["picker:close", "panel:close", "frame:Escape"]);
  });

  test("offers other keys to views before the frame, and leaves presses nobody takes alone", () => {
    act(() => root.render(<Window fieldCancels={false} />));
    press(document.body, "k");
    const untaken = press(document.body, "x");
    expect(heard).toEqual(["view:k"]);
    expect(untaken.defaultPrevented).toBe(false);
  });

  test("a recording recorder takes every press before fields and layers; once it stops they get them again", () => {
    act(() => root.render(<Recorder recording />));
    const field = host.querySelector("[data-testid=field]")!;
    const taken = press(field, "Escape");
    press(document.body, "k");
    expect(heard).toEqual(["recorder:Escape", "recorder:k"]);
    expect(taken.defaultPrevented).toBe(true);
    act(() => root.render(<Recorder recording={false} />));
    press(field, "Escape");
    press(document.body, "k");
    expect(heard).toEqual(["recorder:Escape", "recorder:k", "field:cancel", "view:k"]);
  });

  test("while a cover is shown only the layers inside it act; the window's own act again once it goes", () => {
    const Covered = ({ covered }: { covered: boolean }) => (
      <>
        <Window fieldCancels={false} />
        {covered && (
          <KeyCover>
            <Overlay name="gate-popover" onClose={() => {}} />
          </KeyCover>
        )}
      </>
    );
    act(() => root.render(<Covered covered />));
    const kept = press(document.body, "k");
    press(document.body, "Escape");
    expect(heard).toEqual(["gate-popover:close"]);
    expect(kept.defaultPrevented).toBe(false);
    act(() => root.render(<Covered covered={false} />));
    press(document.body, "k");
    expect(heard).toEqual(["gate-popover:close", "view:k"]);
  });
});
