// @vitest-environment happy-dom
import { act, useState } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { ROOT_ERROR_OPTIONS, VIEW_BOUNDARY_TEXTS, ViewBoundary } from "./ViewBoundary";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let host: HTMLElement;

beforeEach(() => {
  host = document.createElement("div");
  document.body.appendChild(host);
  root = createRoot(host, ROOT_ERROR_OPTIONS);
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
  vi.restoreAllMocks();
});

/** Throws while rendering once armed, as a view does on input it cannot handle. */
function Fragile({ failure }: { failure: unknown }) {
  const [armed, setArmed] = useState(false);
  if (armed) throw failure;
  return (
    <button type="button" data-testid="arm" onClick={() => setArmed(true)}>
      search
    </button>
  );
}

/** A field the user has typed into and not saved. */
function Draft() {
  const [text, setText] = useState("");
  return <input data-testid="draft" value={text} onChange={(e) => setText(e.currentTarget.value)} />;
}

function typeInto(input: HTMLInputElement, value: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
  act(() => {
    setter.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

const q = (id: string) => host.querySelector<HTMLElement>(`[data-testid="${id}"]`);

test.each([
  ["an error with its message", new SyntaxError("Invalid regular expression: /e\\-mail/giu"), "Invalid regular expression: /e\\-mail/giu"],
  ["a thrown value without one", { reason: 1 }, VIEW_BOUNDARY_TEXTS.fallback],
])("a view that throws %s shows it; the view beside it keeps its unsaved text", (_name, failure, shown) => {
  act(() =>
    root.render(
      <div>
        <ViewBoundary name="note">
          <Fragile failure={failure} />
        </ViewBoundary>
        <ViewBoundary name="name">
          <Draft />
        </ViewBoundary>
      </div>,
    ),
  );
  typeInto(q("draft") as HTMLInputElement, "half-typed name");
  act(() => q("arm")!.click());

  const error = q("view-error")!;
  expect(error.getAttribute("role")).toBe("alert");
  expect(error.dataset.view).toBe("note");
  expect(error.textContent).toContain(shown);
  expect((q("draft") as HTMLInputElement).value).toBe("half-typed name");
  // The diagnostic names the view and the kind of failure, never the message (user text).
  expect(vi.mocked(console.error).mock.calls.flat().join(" ")).not.toContain("e\\-mail");
  expect(vi.mocked(console.error).mock.calls.flat().join(" ")).toContain("[view] note failed");

  act(() => error.querySelector("button")!.click());
  expect(q("view-error")).toBeNull();
  expect(q("arm")).not.toBeNull();
});

test("a new reset key shows the view again", () => {
  const tree = (key: string) => (
    <ViewBoundary name="detail" resetKey={key}>
      <Fragile failure={new Error("broken")} />
    </ViewBoundary>
  );
  act(() => root.render(tree("memo-1")));
  act(() => q("arm")!.click());
  expect(q("view-error")).not.toBeNull();
  act(() => root.render(tree("memo-1")));
  expect(q("view-error")).not.toBeNull();
  act(() => root.render(tree("memo-2")));
  expect(q("view-error")).toBeNull();
});
