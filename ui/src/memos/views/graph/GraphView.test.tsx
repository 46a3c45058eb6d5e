// @vitest-environment happy-dom
// The view's frame loop against the real renderer: the records the GPU draws must follow the
// layout's positions, not only the labels. The GPU context is a stand-in (none runs here); the
// renderer, its record writer and the memo rows from a real database are the real pieces.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { Container } from "pixi.js";
import { openTestDatabase, type TestDatabase } from "../../../db/testing";
import type { LayoutCallbacks, LayoutEngine } from "../../../graph/layoutTypes";
import { PILL_FLOATS } from "../../../graph/frame";
import { createEdge } from "../../../services/edge.service";
import { createEdgeType } from "../../../services/edgeType.service";
import { createNode } from "../../../services/node.service";
import { loadMemoData, type MemoData } from "../../loadMemos";
import type { MemoViewProps } from "../viewProps";

const layout = vi.hoisted(() => ({ callbacks: null as LayoutCallbacks | null, gen: 0 }));
const drawn = vi.hoisted(() => ({ renderers: [] as unknown[] }));
// The surface's size as last asked of it, and a gate that holds its start-up when a test says.
const surface = vi.hoisted(() => ({ size: null as { w: number; h: number } | null, started: Promise.resolve() }));

vi.mock("../../../graph/layoutClient", () => ({
  createLayoutEngine: (callbacks: LayoutCallbacks): LayoutEngine => {
    layout.callbacks = callbacks;
    const noop = () => {};
    return {
      kind: "window",
      start: (gen: number) => void (layout.gen = gen),
      setPin: noop,
      unpin: noop,
      beginDrag: noop,
      endDrag: noop,
      reheat: noop,
      setPositions: noop,
      dispose: noop,
    };
  },
}));

vi.mock("./gpu", async () => {
  const real = await import("../../../graph/renderer");
  class Application {
    stage = new Container();
    canvas = document.createElement("canvas");
    renderer = { resize: (w: number, h: number) => void (surface.size = { w, h }) };
    async init(options: { width: number; height: number }) {
      surface.size = { w: options.width, h: options.height };
      await surface.started;
    }
    render() {}
    destroy() {}
  }
  class GraphRenderer extends real.GraphRenderer {
    constructor(app: never) {
      super(app);
      drawn.renderers.push(this);
    }
  }
  return { Application, GraphRenderer };
});

// The window's switch to OpenGL compositing, answered when a test says.
const gpu = vi.hoisted(() => ({ switched: Promise.resolve(), asked: 0 }));
vi.mock("../../../host/shell", () => ({
  accelerateWindow: () => {
    gpu.asked += 1;
    return gpu.switched;
  },
}));

const { GraphView } = await import("./GraphView");

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let db: TestDatabase;
let data: MemoData;
let root: Root;
let host: HTMLElement;

beforeEach(async () => {
  db = await openTestDatabase();
  const a = await createNode({ name: "Alpha" });
  const b = await createNode({ name: "Beta" });
  const type = await createEdgeType({ name: "about", colorHex: "#6366f1" });
  await createEdge({ fromNodeId: a.id, toNodeId: b.id, edgeTypeId: type.id });
  data = await loadMemoData({ unlocked: true });
  drawn.renderers.length = 0;
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(((kind: string) => (kind === "webgl2" ? { getExtension: () => null } : null)) as never);
  vi.useFakeTimers({ toFake: ["requestAnimationFrame", "cancelAnimationFrame"] });
  host = document.createElement("div");
  document.body.appendChild(host);
  root = createRoot(host);
});

afterEach(async () => {
  act(() => root.unmount());
  host.remove();
  vi.useRealTimers();
  vi.restoreAllMocks();
  await db.close();
});

const noop = () => {};
const props = (): MemoViewProps => ({
  rows: data.rows,
  edges: data.edges,
  onOpen: noop,
  focusNodeId: null,
  focusDepth: 1,
  onFocus: null,
  onExpand: noop,
  onHide: null,
  onExport: null,
  onDelete: noop,
  onHighlightChange: noop,
  scrollArea: null,
});

/** The pill centres the GPU reads, in record order: each record's memo looked up in the position table. */
const pillCentres = () => {
  const r = drawn.renderers[0] as {
    pills: { data: Float32Array; indices: number; geometry: { indexCount: number } };
    positions: { resource: Float32Array };
  };
  const table = r.positions.resource;
  const out: [number, number][] = [];
  // A record's quad is drawn from `indices` indices: the draw's index count says how many records it draws.
  for (let i = 0; i < r.pills.geometry.indexCount / r.pills.indices; i++) {
    const memo = r.pills.data[i * PILL_FLOATS];
    out.push([table[2 * memo], table[2 * memo + 1]]);
  }
  return out;
};

test("the pills' records follow every layout message, as far as the view's area reaches", async () => {
  await act(async () => root.render(<GraphView {...props()} />));
  // The drawing surface is made after the fonts and the GPU module's import.
  await vi.waitFor(() => expect(drawn.renderers).toHaveLength(1), { timeout: 10_000 });
  act(() => vi.advanceTimersToNextFrame());
  // Each message is a later tick of the same layout; the last one is far from the first but
  // still inside the area the first frame wrote, so only the moved flag makes a rewrite.
  for (const positions of [
    [-40, 0, 40, 0],
    [-60, 10, 60, -10],
    [-90, 30, 90, -30],
  ]) {
    act(() => layout.callbacks!.onPositions(layout.gen, new Float32Array(positions), 0.5));
    act(() => vi.advanceTimersToNextFrame());
    expect(pillCentres()).toEqual([
      [positions[0], positions[1]],
      [positions[2], positions[3]],
    ]);
  }
});

test("a dragged pill's record goes with the pointer", async () => {
  await act(async () => root.render(<GraphView {...props()} />));
  await vi.waitFor(() => expect(drawn.renderers).toHaveLength(1), { timeout: 10_000 });
  act(() => layout.callbacks!.onPositions(layout.gen, new Float32Array([-40, 0, 40, 0]), 0.5));
  act(() => vi.advanceTimersToNextFrame());
  const surface = host.querySelector<HTMLCanvasElement>('[data-testid="graph-surface"]')!;
  surface.setPointerCapture = () => {};
  // Alpha sits at (−40, 0) from the middle of the default 1000 × 720 surface.
  const at = (type: string, x: number, y: number) =>
    act(() => void surface.dispatchEvent(new PointerEvent(type, { bubbles: true, button: 0, pointerId: 1, clientX: x, clientY: y })));
  at("pointerdown", 460, 360);
  at("pointermove", 490, 380);
  act(() => vi.advanceTimersToNextFrame());
  // Beta is pushed aside by the dragged pill; Alpha is where the pointer took it.
  expect(pillCentres()[0]).toEqual([-10, 20]);
});

test("no WebGL context is made before the window is switched to OpenGL compositing", async () => {
  let answer = () => {};
  gpu.switched = new Promise<void>((resolve) => (answer = resolve));
  gpu.asked = 0;
  const getContext = vi.mocked(HTMLCanvasElement.prototype.getContext);
  await act(async () => root.render(<GraphView {...props()} />));
  // The layout starts meanwhile; the surface waits.
  expect(layout.callbacks).not.toBeNull();
  await act(async () => void (await new Promise((r) => setTimeout(r, 50))));
  expect(gpu.asked).toBe(1);
  expect(getContext.mock.calls.filter(([kind]) => (kind as string) === "webgl2")).toEqual([]);
  expect(drawn.renderers).toHaveLength(0);

  await act(async () => answer());
  await vi.waitFor(() => expect(drawn.renderers).toHaveLength(1), { timeout: 10_000 });
  gpu.switched = Promise.resolve();
});

test("the surface takes the view's size measured while it was being made", async () => {
  let start = () => {};
  surface.started = new Promise<void>((resolve) => (start = resolve));
  const watchers: (() => void)[] = [];
  vi.stubGlobal(
    "ResizeObserver",
    class {
      constructor(private readonly report: () => void) {}
      observe() {
        watchers.push(this.report);
      }
      disconnect() {}
    },
  );
  try {
    await act(async () => root.render(<GraphView {...props()} />));
    await vi.waitFor(() => expect(surface.size).toEqual({ w: 1000, h: 720 }), { timeout: 10_000 });
    // The view is laid out at 1400 × 800 while the surface is still starting.
    const view = host.querySelector<HTMLElement>('[data-testid="graph-view"]')!;
    vi.spyOn(view, "getBoundingClientRect").mockReturnValue(new DOMRect(0, 0, 1400, 800));
    act(() => watchers.forEach((w) => w()));
    await act(async () => start());
    await vi.waitFor(() => expect(drawn.renderers).toHaveLength(1), { timeout: 10_000 });
    expect(surface.size).toEqual({ w: 1400, h: 800 });
  } finally {
    surface.started = Promise.resolve();
    vi.unstubAllGlobals();
  }
});
