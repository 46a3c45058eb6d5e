// Moments of the main window's start-up (its first painted frame, the memo list's head and
// whole list painted), told to the host once per page, for start-up benchmarks; work that can
// wait until start-up is over follows them. A frame is painted after the animation frame in
// which it was laid out.

import { useEffect } from "react";
import { markStartup, type StartupMark } from "../host/shell";

const marked = new Set<StartupMark>();
const reported = new Set<StartupMark>();
const waiting = new Map<StartupMark, (() => void)[]>();

/** Runs `work` once `name` has been marked on this page: at once if it already has been. */
export function afterStartupMark(name: StartupMark, work: () => void): void {
  if (reported.has(name)) work();
  else waiting.set(name, [...(waiting.get(name) ?? []), work]);
}

/** Marks `name` once, after the first frame painted while `drawn` holds. */
export function useStartupMark(name: StartupMark, drawn: boolean): void {
  useEffect(() => {
    if (!drawn || marked.has(name)) return;
    marked.add(name);
    const report = () => {
      const mark = performance.mark(`quenlow:${name}`);
      markStartup(name, mark.startTime).catch(() => {});
      reported.add(name);
      for (const work of waiting.get(name) ?? []) work();
      waiting.delete(name);
    };
    // A hidden window paints no frame: its mark waits until it is shown.
    if (typeof requestAnimationFrame === "function") requestAnimationFrame(() => setTimeout(report, 0));
    else report();
  }, [name, drawn]);
}
