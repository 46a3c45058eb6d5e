// @vitest-environment happy-dom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { clearToast, showToast, toastStore } from "./toast";
import { ToastView } from "./ToastView";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let host: HTMLElement;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame", "Date"] });
  host = document.createElement("div");
  document.body.appendChild(host);
  root = createRoot(host);
  act(() => root.render(<ToastView />));
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
  act(() => clearToast());
  vi.useRealTimers();
});

const toastEl = () => host.querySelector<HTMLElement>('[data-testid="toast"]');
const advance = (ms: number) => act(() => vi.advanceTimersByTime(ms));

describe("toast", () => {
  test("shows, slides in on the next frame, leaves after 2.6 s and is gone 0.4 s later", () => {
    act(() => showToast({ title: "Saved", detail: "memo.md" }));
    expect(toastEl()?.className).toBe("toast");
    expect(toastEl()?.textContent).toContain("Saved");
    expect(toastEl()?.textContent).toContain("memo.md");
    advance(20);
    expect(toastEl()?.classList.contains("toast--visible")).toBe(true);
    advance(2600 - 20 - 1);
    expect(toastEl()?.classList.contains("toast--visible")).toBe(true);
    advance(1);
    expect(toastEl()?.classList.contains("toast--visible")).toBe(false);
    expect(toastEl()).not.toBeNull();
    advance(399);
    expect(toastEl()).not.toBeNull();
    advance(1);
    expect(toastEl()).toBeNull();
    expect(toastStore.get()).toBeNull();
  });

  test("a second toast 1 s later replaces the first and stays 2.6 s from its own arrival", () => {
    act(() => showToast({ title: "First" }));
    advance(1000);
    act(() => showToast({ title: "Second" }));
    const secondId = toastStore.get()!.id;
    expect(toastEl()?.textContent).toContain("Second");
    expect(toastEl()?.textContent).not.toContain("First");
    advance(2000);
    // The first toast's timers would have hidden it by now.
    expect(toastEl()?.classList.contains("toast--visible")).toBe(true);
    advance(599);
    expect(toastEl()?.classList.contains("toast--visible")).toBe(true);
    advance(1);
    expect(toastEl()?.classList.contains("toast--visible")).toBe(false);
    advance(400);
    expect(toastEl()).toBeNull();
    expect(toastStore.get()).toBeNull();
    expect(secondId).toBeGreaterThan(1);
  });

  test("ids count up for the life of the page and a toast without detail has none", () => {
    act(() => showToast({ title: "One" }));
    const a = toastStore.get()!;
    act(() => showToast({ title: "Two" }));
    const b = toastStore.get()!;
    expect(b.id).toBe(a.id + 1);
    expect("detail" in b).toBe(false);
  });

  test("clearToast removes the toast at once", () => {
    act(() => showToast({ title: "Gone soon" }));
    act(() => clearToast());
    expect(toastEl()).toBeNull();
  });

  test("is announced politely as a status", () => {
    const region = host.querySelector(".toast-region")!;
    expect(region.getAttribute("role")).toBe("status");
    expect(region.getAttribute("aria-live")).toBe("polite");
  });
});
