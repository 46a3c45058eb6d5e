// @vitest-environment happy-dom
// A card asked to change its draft runs again and shows that it does.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { openTestDatabase, type TestDatabase } from "../db/testing";
import { createStore } from "../core/store";
import { DraftsPage } from "./DraftsPage";
import { draftQueue, type DraftQueueItem } from "../app/draftQueue";
import type { ClassifierItem } from "../services/ai/queueTypes";
import { proposedMemo } from "./testSupport";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let host: HTMLElement;
let t: TestDatabase;

const ready: ClassifierItem = {
  id: "i1",
  kind: "classifier",
  label: "A page",
  queuedAt: Date.now(),
  status: "success",
  context: { kind: "browser-tab", appName: "Browser", url: null, title: "A page", extraction: { kind: "failed" } },
  guidelines: "",
  memoLimit: null,
  activity: [],
  classifierModelId: "m",
  draft: { proposedNodes: [proposedMemo("a", { isPrimary: true, name: "Espresso" })], proposedEdges: [] },
};

beforeEach(async () => {
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  // No layout here: the page's scrolling area reports a window's height, so its cards are drawn.
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockReturnValue(800);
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

test("the saved toast counts the links an accepted link type added", async () => {
  const { createEdgeType } = await import("../services/edgeType.service");
  const { withTransaction } = await import("../db/database");
  const { toastStore } = await import("../kit/toast");
  const type = await createEdgeType({ name: "about", colorHex: "#f97316" });
  const item: ClassifierItem = {
    ...ready,
    draft: {
      proposedNodes: [proposedMemo("a", { isPrimary: true, name: "Film" }), proposedMemo("b", { name: "Book" })],
      proposedEdges: [{ fromRef: { kind: "temp", tempId: "a" }, toRef: { kind: "temp", tempId: "b" }, edgeTypeId: type.id, rationale: null }],
    },
    suggestion: {
      phase: "ready",
      suggestions: {
        suggestedTags: [],
        suggestedEdgeTypes: [
          { tempId: "t1", name: "adapted from", description: null, applyToEdges: [{ fromRef: { kind: "temp", tempId: "b" }, toRef: { kind: "temp", tempId: "a" } }], rationale: null },
        ],
      },
    },
  };
  const items = createStore<DraftQueueItem[]>([item]);
  draftQueue.fill({
    ...draftQueue.absent,
    snapshot: () => items.get(),
    subscribe: (listener) => items.subscribe(listener),
    approveItem: async (id, write) => {
      const out = await withTransaction(write);
      items.set(items.get().filter((i) => i.id !== id));
      return out;
    },
  });
  await act(async () => root.render(<DraftsPage />));
  await act(async () => host.querySelector<HTMLButtonElement>(".draft-queue-card__header")!.click());
  await act(async () => host.querySelector<HTMLButtonElement>('[data-testid="suggestion-bar"]')!.click());
  await act(async () => host.querySelector<HTMLButtonElement>('[aria-label="Accept link type adapted from"]')!.click());
  const approve = () => host.querySelector<HTMLButtonElement>(".review-dock__approve")!;
  for (let i = 0; i < 20 && /…/.test(approve().textContent ?? ""); i++) await act(async () => new Promise((r) => setTimeout(r, 20)));
  await act(async () => approve().click());
  for (let i = 0; i < 50 && !toastStore.get(); i++) await act(async () => new Promise((r) => setTimeout(r, 20)));
  expect(t.sqlite.prepare("SELECT count(*) AS n FROM edge").get()).toEqual({ n: 2 });
  expect(toastStore.get()).toMatchObject({ title: "Saved to graph", detail: "2 memos · 2 links · 1 new link type" });
});

test("a quick approve takes the card away at once; when its write fails the card comes back open with the error", async () => {
  const second: DraftQueueItem = { ...ready, id: "i2", label: "Another page", queuedAt: ready.queuedAt - 1000 };
  const items = createStore<DraftQueueItem[]>([ready, second]);
  const writes: { resolve(): void; reject(e: unknown): void }[] = [];
  draftQueue.fill({
    ...draftQueue.absent,
    snapshot: () => items.get(),
    subscribe: (listener) => items.subscribe(listener),
    // The write is held until the test settles it; the item leaves the queue only when it commits.
    approveItem: (id) =>
      new Promise((resolve, reject) =>
        writes.push({
          resolve: () => {
            items.set(items.get().filter((i) => i.id !== id));
            resolve(undefined as never);
          },
          reject,
        }),
      ),
  });
  const labels = () => [...host.querySelectorAll('[data-testid="draft-card"] .draft-queue-card__label')].map((l) => l.textContent);
  const quickApprove = async (label: string) => {
    const card = [...host.querySelectorAll('[data-testid="draft-card"]')].find((c) => c.textContent?.includes(label))!;
    await act(async () => card.querySelector<HTMLButtonElement>('[aria-label="Approve draft"]')!.click());
    for (let i = 0; i < 50 && writes.length === 0; i++) await act(async () => new Promise((r) => setTimeout(r, 10)));
  };
  await act(async () => root.render(<DraftsPage />));
  expect(labels()).toEqual(["A page", "Another page"]);

  await quickApprove("A page");
  expect(labels()).toEqual(["Another page"]);
  const failure = new Error("Couldn't write the draft", { cause: new Error("UNIQUE constraint failed: node.id") });
  await act(async () => writes.shift()!.reject(failure));
  expect(labels()).toEqual(["A page", "Another page"]);
  expect(host.querySelector(".review-dock__error")?.textContent).toBe("Couldn't save: UNIQUE constraint failed: node.id");

  await quickApprove("Another page");
  expect(labels()).toEqual(["A page"]);
  await act(async () => writes.shift()!.resolve());
  expect(labels()).toEqual(["A page"]);
  expect(items.get().map((i) => i.id)).toEqual(["i1"]);
});
