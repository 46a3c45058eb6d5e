import { describe, expect, it, vi } from "vitest";
import { generateGraph } from "./bench/generate";
import { layoutInputOf } from "./bench/layoutInput";
import { InWindowLayout, LayoutWorkerClient, type WorkerLike } from "./layoutClient";
import type { LayoutCallbacks, LayoutReport, LayoutRequest } from "./layoutTypes";
import { createWorkerEndpoint } from "./workerEndpoint";

const graph = generateGraph(40);

function recorder() {
  const seen: string[] = [];
  const callbacks: LayoutCallbacks = {
    onPositions: (gen) => seen.push(`positions:${gen}`),
    onMeta: (gen) => seen.push(`meta:${gen}`),
    onReady: (gen) => seen.push(`ready:${gen}`),
    onSettled: (gen) => seen.push(`settled:${gen}`),
  };
  return { seen, callbacks };
}

/** Worker timers the test advances by hand. */
function manualTimers() {
  let queue: { cb: () => void; id: number }[] = [];
  let next = 1;
  return {
    timers: {
      setTimeout: (cb: () => void) => {
        queue.push({ cb, id: next });
        return next++;
      },
      clearTimeout: (id: unknown) => {
        queue = queue.filter((t) => t.id !== id);
      },
      now: () => 0,
    },
    pending: () => queue.length,
    run() {
      const q = queue;
      queue = [];
      q.forEach((t) => t.cb());
    },
  };
}

describe("worker endpoint", () => {
  it("ignores requests before the first start and requests of an older generation", () => {
    const posted: { message: LayoutReport; transfer: Transferable[] }[] = [];
    const t = manualTimers();
    const handle = createWorkerEndpoint((message, transfer) => posted.push({ message, transfer }), t.timers);
    handle({ type: "reheat", gen: 1, alpha: 1 });
    handle({ type: "beginDrag", gen: 1 });
    expect(posted).toEqual([]);
    expect(t.pending()).toBe(0);

    handle({ type: "start", gen: 1, input: layoutInputOf(graph), isFresh: true });
    handle({ type: "start", gen: 2, input: layoutInputOf(graph, { keepPositions: true }), isFresh: false });
    while (t.pending() > 0) t.run();
    expect(posted.at(-1)?.message).toEqual({ type: "settled", gen: 2 });
    const count = posted.length;
    handle({ type: "reheat", gen: 1, alpha: 0.5 });
    expect(t.pending()).toBe(0);
    handle({ type: "reheat", gen: 2, alpha: 0.5 });
    expect(t.pending()).toBe(1);
    t.run();
    expect(posted.length).toBe(count + 1);
  });

  it("transfers the buffers it sends and reports timings", () => {
    const posted: { message: LayoutReport; transfer: Transferable[] }[] = [];
    const handle = createWorkerEndpoint((message, transfer) => posted.push({ message, transfer }), manualTimers().timers);
    handle({ type: "start", gen: 4, input: layoutInputOf(graph), isFresh: true });
    const [meta, positions, ready] = posted;
    expect(meta.message.type).toBe("meta");
    expect(meta.transfer).toEqual([(meta.message as { community: Int32Array }).community.buffer]);
    expect(positions.message.type).toBe("positions");
    expect(positions.transfer).toEqual([(positions.message as { positions: Float32Array }).positions.buffer]);
    expect((positions.message as { timing?: unknown }).timing).toBeDefined();
    expect(ready).toEqual({ message: { type: "ready", gen: 4 }, transfer: [] });
  });

  it("drops its driver on dispose", () => {
    const posted: LayoutReport[] = [];
    const t = manualTimers();
    const handle = createWorkerEndpoint((m) => posted.push(m), t.timers);
    handle({ type: "start", gen: 1, input: layoutInputOf(graph), isFresh: true });
    handle({ type: "dispose" });
    expect(t.pending()).toBe(0);
    handle({ type: "reheat", gen: 1, alpha: 1 });
    expect(t.pending()).toBe(0);
  });
});

class FakeWorker implements WorkerLike {
  sent: { message: LayoutRequest; transfer: Transferable[] }[] = [];
  terminated = false;
  onmessage: ((event: MessageEvent<LayoutReport>) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;
  postMessage(message: LayoutRequest, transfer: Transferable[]): void {
    this.sent.push({ message, transfer });
  }
  terminate(): void {
    this.terminated = true;
  }
  answer(message: LayoutReport): void {
    this.onmessage?.({ data: message } as MessageEvent<LayoutReport>);
  }
}

describe("worker client", () => {
  it("drops reports of another generation than the last start", () => {
    const worker = new FakeWorker();
    const r = recorder();
    const client = new LayoutWorkerClient(worker, r.callbacks);
    client.start(1, layoutInputOf(graph), true);
    client.start(2, layoutInputOf(graph), false);
    worker.answer({ type: "positions", gen: 1, positions: new Float32Array(80), alpha: 0.4 });
    worker.answer({ type: "ready", gen: 1 });
    worker.answer({ type: "meta", gen: 2, community: new Int32Array(40), ringRadii: [] });
    worker.answer({ type: "positions", gen: 2, positions: new Float32Array(80), alpha: 0.3 });
    worker.answer({ type: "settled", gen: 2 });
    expect(r.seen).toEqual(["meta:2", "positions:2", "settled:2"]);
  });

  it("transfers the start buffers and sends every request with its generation", () => {
    const worker = new FakeWorker();
    const client = new LayoutWorkerClient(worker, recorder().callbacks);
    const input = layoutInputOf(graph);
    client.start(7, input, true);
    expect(worker.sent[0].transfer).toEqual([input.state.buffer, input.widths.buffer, input.linkSource.buffer, input.linkTarget.buffer]);
    client.setPin(7, 3, 10, 20);
    client.unpin(7, 3);
    client.beginDrag(7);
    client.endDrag(7);
    client.reheat(7, 0.3);
    const state = new Float32Array(240);
    client.setPositions(7, state);
    expect(worker.sent.slice(1).map((s) => s.message)).toEqual([
      { type: "setPin", gen: 7, index: 3, x: 10, y: 20 },
      { type: "unpin", gen: 7, index: 3 },
      { type: "beginDrag", gen: 7 },
      { type: "endDrag", gen: 7 },
      { type: "reheat", gen: 7, alpha: 0.3 },
      { type: "setPositions", gen: 7, state },
    ]);
    expect(worker.sent.at(-1)?.transfer).toEqual([state.buffer]);
    client.dispose();
    expect(worker.sent.at(-1)?.message).toEqual({ type: "dispose" });
    expect(worker.terminated).toBe(true);
  });

  it("runs the last start in the window when the worker fails before answering", () => {
    const worker = new FakeWorker();
    const r = recorder();
    const started: number[] = [];
    const fallback = {
      kind: "window" as const,
      start: (gen: number) => started.push(gen),
      setPin: vi.fn(),
      unpin: vi.fn(),
      beginDrag: vi.fn(),
      endDrag: vi.fn(),
      reheat: vi.fn(),
      setPositions: vi.fn(),
      dispose: vi.fn(),
    };
    const client = new LayoutWorkerClient(worker, r.callbacks, () => fallback);
    client.start(5, layoutInputOf(graph), true);
    worker.onerror?.({ message: "failed to load", preventDefault() {} } as ErrorEvent);
    expect(worker.terminated).toBe(true);
    expect(started).toEqual([5]);
    expect(client.kind).toBe("window");
    client.reheat(5, 0.3);
    expect(fallback.reheat).toHaveBeenCalledWith(5, 0.3);
  });
});

describe("in-window driver", () => {
  function manualWindow() {
    let frames: (() => void)[] = [];
    let tasks: (() => void)[] = [];
    return {
      overrides: {
        frame: (cb: () => void) => {
          frames.push(cb);
          return () => (frames = frames.filter((f) => f !== cb));
        },
        chunk: (cb: () => void) => {
          tasks.push(cb);
          return () => (tasks = tasks.filter((f) => f !== cb));
        },
      },
      drain(limit = 10000) {
        for (let n = 0; n < limit && (tasks.length || frames.length); n++) {
          const run = tasks.length ? tasks : frames;
          if (run === tasks) tasks = [];
          else frames = [];
          run.forEach((f) => f());
        }
      },
    };
  }

  it("starts on the next task, reports without timings and drops older generations", () => {
    const w = manualWindow();
    const r = recorder();
    const timings: unknown[] = [];
    const engine = new InWindowLayout(
      { ...r.callbacks, onPositions: (gen, _p, _a, timing) => (r.seen.push(`positions:${gen}`), timings.push(timing)) },
      w.overrides,
    );
    engine.start(1, layoutInputOf(graph), true);
    expect(r.seen).toEqual([]);
    engine.start(2, layoutInputOf(graph), true);
    engine.reheat(1, 0.9);
    engine.beginDrag(2);
    w.drain(3);
    expect(r.seen.every((s) => s.endsWith(":2"))).toBe(true);
    w.drain();
    expect(r.seen[0]).toBe("meta:2");
    expect(r.seen).toContain("ready:2");
    expect(timings.every((t) => t === undefined)).toBe(true);
    // The drag queued behind the start holds the layout warm until it ends.
    expect(r.seen.at(-1)).not.toBe("settled:2");
    engine.endDrag(2);
    w.drain();
    expect(r.seen.at(-1)).toBe("settled:2");
    engine.dispose();
    engine.reheat(2, 1);
    w.drain();
    expect(r.seen.at(-1)).toBe("settled:2");
  });
});
