// Shared behaviour of the detail's popovers, pickers and menus: placement under a trigger,
// dismissal on a press outside.

import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";

const EDGE = 8;

export interface AnchoredPlacement {
  left: number;
  top: number;
}

/** Left edge at the trigger's left, kept `EDGE` px inside both window edges. */
export function placeUnder(anchor: DOMRect, width: number, viewportWidth: number, gap: number): AnchoredPlacement {
  const maxLeft = Math.max(EDGE, viewportWidth - width - EDGE);
  return { left: Math.min(Math.max(anchor.left, EDGE), maxLeft), top: anchor.bottom + gap };
}

export interface FlippingPlacement {
  left: number;
  top?: number;
  bottom?: number;
  maxHeight: number;
}

/** Under the trigger when there is room for `minHeight` px or at least as much as above; else above. */
export function placeNear(anchor: DOMRect, width: number, viewport: { width: number; height: number }, minHeight = 200): FlippingPlacement {
  const left = placeUnder(anchor, width, viewport.width, 4).left;
  const below = viewport.height - anchor.bottom - 12;
  const above = anchor.top - 12;
  if (below >= minHeight || below >= above) return { left, top: anchor.bottom + 4, maxHeight: Math.max(120, below) };
  return { left, bottom: viewport.height - anchor.top + 4, maxHeight: Math.max(120, above) };
}

/** Fixed-position coordinates under `anchor`, kept up to date while the page scrolls or resizes. */
export function useAnchoredPlacement(
  anchor: RefObject<HTMLElement | null>,
  open: boolean,
  width: number,
  gap = 4,
): AnchoredPlacement | null {
  const [placement, setPlacement] = useState<AnchoredPlacement | null>(null);
  useLayoutEffect(() => {
    if (!open) {
      setPlacement(null);
      return;
    }
    const update = () => {
      const el = anchor.current;
      if (!el) return;
      const next = placeUnder(el.getBoundingClientRect(), width, window.innerWidth, gap);
      setPlacement((prev) => (prev && prev.left === next.left && prev.top === next.top ? prev : next));
    };
    update();
    window.addEventListener("resize", update);
    window.addEventListener("scroll", update, true);
    return () => {
      window.removeEventListener("resize", update);
      window.removeEventListener("scroll", update, true);
    };
  }, [anchor, open, width, gap]);
  return placement;
}

/** Calls `onPress` for a pointer press outside every given element while `active`. */
export function usePressOutside(
  active: boolean,
  inside: readonly RefObject<HTMLElement | null>[],
  onPress: () => void,
): void {
  const latest = useRef({ inside, onPress });
  latest.current = { inside, onPress };
  useEffect(() => {
    if (!active) return;
    const onDown = (e: PointerEvent) => {
      const target = e.target as Node | null;
      if (target && latest.current.inside.some((ref) => ref.current?.contains(target))) return;
      latest.current.onPress();
    };
    document.addEventListener("pointerdown", onDown, true);
    return () => document.removeEventListener("pointerdown", onDown, true);
  }, [active]);
}
