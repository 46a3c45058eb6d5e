// The main window's first painted frame, told to the host once per page, for start-up
// benchmarks. A frame is painted after the animation frame in which it was laid out.

import { useEffect } from "react";
import { markFirstFrame } from "../host/shell";

let marked = false;

/** Marks the first frame once `drawn` holds (the page shows what it is for, not a blank). */
export function useFirstFrameMark(drawn: boolean): void {
  useEffect(() => {
    if (!drawn || marked) return;
    marked = true;
    const report = () => {
      performance.mark("quenlow:first-frame");
      markFirstFrame().catch(() => {});
    };
    // A hidden window paints no frame: its mark waits until it is shown.
    if (typeof requestAnimationFrame === "function") requestAnimationFrame(() => setTimeout(report, 0));
    else report();
  }, [drawn]);
}
