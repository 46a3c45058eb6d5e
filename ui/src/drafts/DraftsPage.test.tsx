// @vitest-environment happy-dom
// A card asked to change its draft runs again and shows that it does.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { openTestDatabase, type TestDatabase } from "../db/testing";
import { createStore } from "../kit/store";
import { DraftsPage } from "./DraftsPage";
import { draftQueue, type DraftQueueItem } from "./queueSource";
import { proposedMemo } from "./testSupport";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let host: HTMLElement;
let t: TestDatabase;

const ready: DraftQueueItem = {
  id: "i1",
  kind: "classifier",
  label: "A page",
  queuedAt: Date.now(),
  status: "success",
  activity: [],
  classifierModelId: "m",
  draft: { proposedNodes: [proposedMemo("a", { isPrimary: true, name: "Espresso" })], proposedEdges: [] },
};

beforeEach(async () => {
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  t = await openTestDatabase();
  localStorage.setItem("corvel.draftReview.view", "list");
  host = document.createElement("div");
  document.body.appendChild(host);
  root = createRoot(host);
});

afterEach(async () => {
  act(() => root.unmount());
  host.remove();
  draftQueue.clear();
  vi.restoreAllMocks();
  await t.close();
});

test("an open card being refined shows Classifying… and its activity instead of the old review", async () => {
  const items = createStore<DraftQueueItem[]>([ready]);
  draftQueue.fill({
    ...draftQueue.absent,
    snapshot: () => items.get(),
    subscribe: (listener) => items.subscribe(listener),
    refineItem: () => items.set([{ ...ready, status: "running", activity: ["Searching your graph"] }]),
    runs: true,
  });
  await act(async () => root.render(<DraftsPage />));
  await act(async () => host.querySelector<HTMLButtonElement>(".draft-queue-card__header")!.click());
  expect(host.querySelector(".draft-queue-card__top")).not.toBeNull();

  const field = host.querySelector<HTMLInputElement>('input[aria-label="Ask the AI to change something"]')!;
  await act(async () => {
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
    setValue.call(field, "merge the two");
    field.dispatchEvent(new Event("input", { bubbles: true }));
  });
  await act(async () => field.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true })));

  expect(host.querySelector(".draft-queue-card__top")).toBeNull();
  expect(host.querySelector(".draft-queue-card__head")?.textContent).toContain("Classifying…");
  expect(host.querySelector(".draft-queue-card__activity")?.textContent).toBe("Searching your graph");

  // Done again: the review of the new draft opens where the user left it.
  await act(async () => items.set([{ ...ready, draft: { ...ready.draft!, proposedNodes: [proposedMemo("a", { isPrimary: true, name: "Ristretto" })] } }]));
  expect(host.querySelector(".draft-queue-card__top")).not.toBeNull();
});
