// The worker's side of the protocol: one driver, created by the first start; requests of another
// generation than the last start are dropped.

import { LayoutDriver } from "./driver";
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

export function createWorkerEndpoint(post: PostReport, timers: WorkerTimers): (request: LayoutRequest) => void {
  let driver: LayoutDriver | null = null;
  let current = 0;
  const host = {
    report: (message: LayoutReport) => post(message, transferOf(message)),
    frame: (callback: () => void) => {
      const handle = timers.setTimeout(callback, LAYOUT.frameMs);
      return () => timers.clearTimeout(handle);
    },
    timing: true,
    now: () => timers.now(),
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
