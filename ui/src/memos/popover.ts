// Small helpers shared by the popovers of the memo views: placement that follows scrolling
// and resizing, and closing on a pointer press outside.

import { useEffect, useLayoutEffect, useState, type RefObject } from "react";

/** Keeps a popover placed against its trigger while it is open. `place` gets the trigger's
 *  box and the window size and answers the popover's fixed position. */
export function useAnchoredPlacement<P>(
  open: boolean,
  trigger: RefObject<HTMLElement | null>,
  place: (rect: DOMRect, viewport: { width: number; height: number }) => P,
): P | null {
  const [placement, setPlacement] = useState<P | null>(null);
  useLayoutEffect(() => {
    if (!open) {
      setPlacement(null);
      return;
    }
    const update = () => {
      const el = trigger.current;
      if (!el) return;
      setPlacement(place(el.getBoundingClientRect(), { width: window.innerWidth, height: window.innerHeight }));
    };
    update();
    window.addEventListener("resize", update);
    window.addEventListener("scroll", update, true);
    return () => {
      window.removeEventListener("resize", update);
      window.removeEventListener("scroll", update, true);
    };
    // `place` is a pure function of its arguments; a new closure must not re-run the effect.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open, trigger]);
  return placement;
}

/** Calls `onOutside` on a pointer press that lands outside every given element. */
export function useOutsidePress(
  open: boolean,
  inside: readonly RefObject<HTMLElement | null>[],
  onOutside: () => void,
): void {
  useEffect(() => {
    if (!open) return;
    const onDown = (e: PointerEvent) => {
      const target = e.target as Node | null;
      if (target && inside.some((ref) => ref.current?.contains(target))) return;
      onOutside();
    };
    document.addEventListener("pointerdown", onDown, true);
    return () => document.removeEventListener("pointerdown", onDown, true);
  });
}

/** Clamps a popover's left edge so it stays `margin` pixels inside both window edges. */
export function clampLeft(left: number, width: number, viewportWidth: number, margin = 8): number {
  return Math.max(margin, Math.min(left, viewportWidth - width - margin));
}

/** Index after moving by `step` through `count` rows, wrapping around. */
export function wrapIndex(index: number, step: number, count: number): number {
  if (count <= 0) return 0;
  return (((index + step) % count) + count) % count;
}
