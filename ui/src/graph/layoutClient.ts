// The view's handle on the layout: a client of the layout worker, or the same driver run in the
// window (animation frames, warm-up in chunks) where no worker can be started.

import { LayoutDriver } from "./driver";
import type { LayoutCallbacks, LayoutEngine, LayoutInput, LayoutReport, LayoutRequest } from "./layoutTypes";

/** The part of a Worker the client uses. */
export interface WorkerLike {
  postMessage(message: LayoutRequest, transfer: Transferable[]): void;
  terminate(): void;
  onmessage: ((event: MessageEvent<LayoutReport>) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
}

function deliver(callbacks: LayoutCallbacks, message: LayoutReport): void {
  switch (message.type) {
    case "positions":
      callbacks.onPositions(message.gen, message.positions, message.alpha, message.timing);
      break;
    case "meta":
      callbacks.onMeta(message.gen, message.community, message.ringRadii);
      break;
    case "ready":
      callbacks.onReady(message.gen);
      break;
    case "settled":
      callbacks.onSettled(message.gen);
      break;
  }
}

function copyInput(input: LayoutInput): LayoutInput {
  return {
    ...input,
    ids: input.ids.slice(),
    state: input.state.slice(),
    widths: input.widths.slice(),
    linkSource: input.linkSource.slice(),
    linkTarget: input.linkTarget.slice(),
    tagIds: input.tagIds.map((t) => t.slice()),
  };
}

function macrotask(callback: () => void): () => void {
  if (typeof MessageChannel !== "undefined") {
    const channel = new MessageChannel();
    let live = true;
    channel.port1.onmessage = () => {
      channel.port1.close();
      if (live) callback();
    };
    channel.port2.postMessage(null);
    return () => {
      live = false;
      channel.port1.close();
    };
  }
  const handle = setTimeout(callback, 0);
  return () => clearTimeout(handle);
}

function animationFrame(callback: () => void): () => void {
  if (typeof requestAnimationFrame === "function") {
    const handle = requestAnimationFrame(() => callback());
    return () => cancelAnimationFrame(handle);
  }
  const handle = setTimeout(callback, 16);
  return () => clearTimeout(handle);
}

/**
 * The in-window driver. Starts are deferred to the next macrotask (so the view can show its
 * "Preparing graph..." state first), and requests that follow a start wait for it, as they do
 * behind the start in the worker's message queue.
 */
export class InWindowLayout implements LayoutEngine {
  readonly kind = "window" as const;
  private readonly driver: LayoutDriver;
  private current = 0;
  private started = false;
  private cancelStart: (() => void) | null = null;
  private queued: (() => void)[] = [];
  private disposed = false;
  private readonly defer: (cb: () => void) => () => void;

  constructor(
    private readonly callbacks: LayoutCallbacks,
    hostOverrides: { frame?: (cb: () => void) => () => void; chunk?: (cb: () => void) => () => void } = {},
  ) {
    const chunk = hostOverrides.chunk ?? macrotask;
    this.driver = new LayoutDriver({
      report: (message) => {
        if (!this.disposed && message.gen === this.current) deliver(this.callbacks, message);
      },
      frame: hostOverrides.frame ?? animationFrame,
      chunk,
    });
    this.defer = chunk;
  }

  start(gen: number, input: LayoutInput, isFresh: boolean): void {
    if (this.disposed) return;
    this.cancelStart?.();
    this.current = gen;
    this.started = false;
    this.queued = [];
    this.cancelStart = this.defer(() => {
      this.cancelStart = null;
      this.driver.start(gen, input, isFresh);
      this.started = true;
      const queued = this.queued;
      this.queued = [];
      for (const run of queued) run();
    });
  }

  private run(gen: number, action: () => void): void {
    if (this.disposed || gen !== this.current) return;
    if (this.started) action();
    else if (this.cancelStart) this.queued.push(action);
  }

  setPin(gen: number, index: number, x: number, y: number): void {
    this.run(gen, () => this.driver.setPin(index, x, y));
  }
  unpin(gen: number, index: number): void {
    this.run(gen, () => this.driver.unpin(index));
  }
  beginDrag(gen: number): void {
    this.run(gen, () => this.driver.beginDrag());
  }
  endDrag(gen: number): void {
    this.run(gen, () => this.driver.endDrag());
  }
  reheat(gen: number, alpha: number): void {
    this.run(gen, () => this.driver.reheat(alpha));
  }
  setPositions(gen: number, state: Float32Array): void {
    this.run(gen, () => this.driver.setPositions(state));
  }
  dispose(): void {
    this.disposed = true;
    this.cancelStart?.();
    this.cancelStart = null;
    this.queued = [];
    this.driver.dispose();
  }
}

/**
 * Client of the layout worker. Reports of another generation than the last start are dropped.
 * Should the worker fail before it ever answered (a script that cannot load), the client falls
 * back to the in-window driver and replays the last start.
 */
export class LayoutWorkerClient implements LayoutEngine {
  private current = 0;
  private engine: LayoutEngine | null = null;
  private heard = false;
  private lastStart: { gen: number; input: LayoutInput; isFresh: boolean } | null = null;
  private disposed = false;

  constructor(
    private readonly worker: WorkerLike,
    private readonly callbacks: LayoutCallbacks,
    private readonly fallback: () => LayoutEngine = () => new InWindowLayout(callbacks),
  ) {
    worker.onmessage = (event) => {
      this.heard = true;
      this.lastStart = null;
      const message = event.data;
      if (this.disposed || !message || message.gen !== this.current) return;
      deliver(this.callbacks, message);
    };
    worker.onerror = (event) => {
      if (this.heard || this.engine || this.disposed) {
        console.error("[graph-layout] worker error", event.message);
        return;
      }
      event.preventDefault?.();
      this.worker.terminate();
      this.engine = this.fallback();
      const last = this.lastStart;
      this.lastStart = null;
      if (last) this.engine.start(last.gen, last.input, last.isFresh);
    };
  }

  get kind(): "worker" | "window" {
    return this.engine ? this.engine.kind : "worker";
  }

  private send(message: LayoutRequest, transfer: Transferable[] = []): void {
    this.worker.postMessage(message, transfer);
  }

  start(gen: number, input: LayoutInput, isFresh: boolean): void {
    if (this.disposed) return;
    this.current = gen;
    if (this.engine) return this.engine.start(gen, input, isFresh);
    if (!this.heard) this.lastStart = { gen, input: copyInput(input), isFresh };
    const transfer = [input.state.buffer, input.widths.buffer, input.linkSource.buffer, input.linkTarget.buffer];
    this.send({ type: "start", gen, input, isFresh }, [...new Set(transfer)] as ArrayBuffer[]);
  }

  setPin(gen: number, index: number, x: number, y: number): void {
    if (this.engine) return this.engine.setPin(gen, index, x, y);
    this.send({ type: "setPin", gen, index, x, y });
  }
  unpin(gen: number, index: number): void {
    if (this.engine) return this.engine.unpin(gen, index);
    this.send({ type: "unpin", gen, index });
  }
  beginDrag(gen: number): void {
    if (this.engine) return this.engine.beginDrag(gen);
    this.send({ type: "beginDrag", gen });
  }
  endDrag(gen: number): void {
    if (this.engine) return this.engine.endDrag(gen);
    this.send({ type: "endDrag", gen });
  }
  reheat(gen: number, alpha: number): void {
    if (this.engine) return this.engine.reheat(gen, alpha);
    this.send({ type: "reheat", gen, alpha });
  }
  setPositions(gen: number, state: Float32Array): void {
    if (this.engine) return this.engine.setPositions(gen, state);
    this.send({ type: "setPositions", gen, state }, [state.buffer as ArrayBuffer]);
  }
  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    if (this.engine) {
      this.engine.dispose();
      return;
    }
    this.send({ type: "dispose" });
    this.worker.terminate();
  }
}

/**
 * The worker where the web view can start one (and the caller allows it, for example only when it
 * can also draw on a canvas), else the in-window driver.
 */
export function createLayoutEngine(callbacks: LayoutCallbacks, options: { useWorker?: boolean } = {}): LayoutEngine {
  if (options.useWorker !== false && typeof Worker !== "undefined") {
    try {
      const worker = new Worker(new URL("./layout.worker.ts", import.meta.url), { type: "module" });
      return new LayoutWorkerClient(worker as unknown as WorkerLike, callbacks);
    } catch (error) {
      console.error("[graph-layout] worker unavailable, running in the window", error);
    }
  }
  return new InWindowLayout(callbacks);
}
