// The worker's side of the protocol: one driver, created by the first start; requests of another
// generation than the last start are dropped. Large layouts spread their many-body force over
// helper threads, started with the first such layout and stopped on dispose.

import { LayoutDriver } from "./driver";
import { BodyForcePool, type HelperLike } from "./forcePool";
import { LAYOUT, type LayoutReport, type LayoutRequest } from "./layoutTypes";

export type PostReport = (message: LayoutReport, transfer: Transferable[]) => void;

export interface WorkerTimers {
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  now(): number;
}

function transferOf(message: LayoutReport): Transferable[] {
  if (message.type === "positions") return [message.positions.buffer as ArrayBuffer];
  if (message.type === "meta") return [message.community.buffer as ArrayBuffer];
  return [];
}

export interface ForceHelpers {
  spawn(): HelperLike;
  /** Helpers to start; 0 ticks alone. */
  count: number;
  /** Smallest layout worth the messages to the helpers. */
  minNodes: number;
}

export function createWorkerEndpoint(
  post: PostReport,
  timers: WorkerTimers,
  helpers?: ForceHelpers,
): (request: LayoutRequest) => void {
  let driver: LayoutDriver | null = null;
  let current = 0;
  let pool: BodyForcePool | null = null;
  // Frames are due every 16 ms from the start of the last one, so a tick's own time is not added
  // to the wait.
  let lastFrame = -Infinity;
  const host = {
    report: (message: LayoutReport) => post(message, transferOf(message)),
    frame: (callback: () => void) => {
      const wait = Math.max(0, Math.min(LAYOUT.frameMs, lastFrame + LAYOUT.frameMs - timers.now()));
      const handle = timers.setTimeout(() => {
        lastFrame = timers.now();
        callback();
      }, wait);
      return () => timers.clearTimeout(handle);
    },
    timing: true,
    now: () => timers.now(),
    helpers: (count: number) => {
      if (!helpers || helpers.count <= 0 || count < helpers.minNodes) return null;
      if (!pool) pool = new BodyForcePool(() => helpers.spawn(), helpers.count);
      return pool.size > 0 ? pool : null;
    },
  };
  return (request) => {
    if (!request || typeof request !== "object") return;
    switch (request.type) {
      case "start":
        current = request.gen;
        if (!driver) driver = new LayoutDriver(host);
        driver.start(request.gen, request.input, request.isFresh);
        return;
      case "dispose":
        driver?.dispose();
        driver = null;
        pool?.dispose();
        pool = null;
        return;
    }
    if (!driver || request.gen !== current) return;
    switch (request.type) {
      case "setPin":
        driver.setPin(request.index, request.x, request.y);
        break;
      case "unpin":
        driver.unpin(request.index);
        break;
      case "beginDrag":
        driver.beginDrag();
        break;
      case "endDrag":
        driver.endDrag();
        break;
      case "reheat":
        driver.reheat(request.alpha);
        break;
      case "setPositions":
        driver.setPositions(request.state);
        break;
    }
  };
}
