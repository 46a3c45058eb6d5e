// @vitest-environment happy-dom
// Which year the scrubber marks, from what the page's intersection watcher reports. The page
// has no layout here: a stand-in watcher hands the view the entries a browser reports after a
// jump (the year above touching the top edge with no height in sight).
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, expect, test, vi } from "vitest";
import type { NodeRecord } from "../../../db/schema";
import type { MemoRow } from "../../memoRow";
import type { MemoViewProps } from "../viewProps";
import { TimelineView } from "./TimelineView";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let host: HTMLElement;
const watchers: { report: (entries: IntersectionObserverEntry[]) => void; targets: Element[] }[] = [];

beforeEach(() => {
  watchers.length = 0;
  vi.stubGlobal(
    "IntersectionObserver",
    class {
      private readonly watcher: (typeof watchers)[number];
      constructor(report: (entries: IntersectionObserverEntry[]) => void) {
        this.watcher = { report, targets: [] };
        watchers.push(this.watcher);
      }
      observe(target: Element) {
        this.watcher.targets.push(target);
      }
      disconnect() {}
    },
  );
  host = document.createElement("div");
  document.body.appendChild(host);
  root = createRoot(host);
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
  vi.unstubAllGlobals();
});

const row = (id: string, year: number): MemoRow => ({
  node: { id, name: `Memo ${id}`, date: new Date(year, 5, 1), hidden: false, url: null, note: null } as unknown as NodeRecord,
  tags: [],
  coverImage: null,
});

const props = (rows: MemoRow[]): MemoViewProps => ({
  rows,
  edges: [],
  onOpen: () => {},
  focusNodeId: null,
  focusDepth: 1,
  onFocus: null,
  onExpand: () => {},
  onHide: null,
  onExport: null,
  onDelete: () => {},
  onHighlightChange: () => {},
  scrollArea: null,
});

test("a year whose section only touches the top edge is not the one marked", async () => {
  await act(async () => root.render(<TimelineView {...props([row("a", 2023), row("b", 2022), row("c", 2021)])} />));
  const watcher = watchers[watchers.length - 1];
  const section = (year: number) => watcher.targets.find((t) => (t as HTMLElement).dataset.year === String(year))!;
  const entry = (year: number, height: number, isIntersecting = true) =>
    ({ target: section(year), isIntersecting, intersectionRect: new DOMRect(0, 0, 800, height) }) as unknown as IntersectionObserverEntry;
  const marked = () => host.querySelector('[aria-current="true"]')?.textContent;

  // After a jump to 2021: 2023 is out of sight, 2022 ends exactly at the top edge, 2021 fills the area.
  act(() => watcher.report([entry(2023, 0, false), entry(2022, 0), entry(2021, 320)]));
  expect(marked()).toContain("2021");
  // Scrolled up a little: 2022 shows a few pixels and is the newest in sight.
  act(() => watcher.report([entry(2022, 12)]));
  expect(marked()).toContain("2022");
});
