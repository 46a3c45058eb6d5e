// Moments of the main window's start-up (its first painted frame, the memo list's head and
// whole list painted), told to the host once per page, for start-up benchmarks. A frame is
// painted after the animation frame in which it was laid out.

import { useEffect } from "react";
import { markStartup, type StartupMark } from "../host/shell";

const marked = new Set<StartupMark>();

/** Marks `name` once, after the first frame painted while `drawn` holds. */
export function useStartupMark(name: StartupMark, drawn: boolean): void {
  useEffect(() => {
    if (!drawn || marked.has(name)) return;
    marked.add(name);
    const report = () => {
      const mark = performance.mark(`quenlow:${name}`);
      markStartup(name, mark.startTime).catch(() => {});
    };
    // A hidden window paints no frame: its mark waits until it is shown.
    if (typeof requestAnimationFrame === "function") requestAnimationFrame(() => setTimeout(report, 0));
    else report();
  }, [name, drawn]);
}
