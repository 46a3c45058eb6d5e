// Behaviour every popover, picker and menu shares: placement against its trigger that follows
// scrolling and resizing, dismissal on a press outside, and moving a highlight through rows.
// Escape is the key dispatcher's (app/keys.ts, `useEscape`).

import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";

const EDGE = 8;

export interface Viewport {
  width: number;
  height: number;
}

export interface AnchoredPlacement {
  left: number;
  top: number;
}

/** Clamps a popover's left edge so it stays `margin` pixels inside both window edges. */
export function clampLeft(left: number, width: number, viewportWidth: number, margin = EDGE): number {
  return Math.max(margin, Math.min(left, viewportWidth - width - margin));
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
export function placeNear(anchor: DOMRect, width: number, viewport: Viewport, minHeight = 200): FlippingPlacement {
  const left = placeUnder(anchor, width, viewport.width, 4).left;
  const below = viewport.height - anchor.bottom - 12;
  const above = anchor.top - 12;
  if (below >= minHeight || below >= above) return { left, top: anchor.bottom + 4, maxHeight: Math.max(120, below) };
  return { left, bottom: viewport.height - anchor.top + 4, maxHeight: Math.max(120, above) };
}

function samePlacement(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (!a || !b || typeof a !== "object" || typeof b !== "object") return false;
  const keys = Object.keys(a);
  return (
    keys.length === Object.keys(b).length &&
    keys.every((k) => (a as Record<string, unknown>)[k] === (b as Record<string, unknown>)[k])
  );
}

/**
 * Keeps a popover placed against its trigger while it is open. `place` gets the trigger's box
 * and the window size and answers the popover's fixed position; it is a pure function of its
 * arguments, so a new closure does not place again.
 */
export function useAnchoredPlacement<P>(
  open: boolean,
  trigger: RefObject<HTMLElement | null>,
  place: (rect: DOMRect, viewport: Viewport) => P,
): P | null {
  const [placement, setPlacement] = useState<P | null>(null);
  const latest = useRef(place);
  latest.current = place;
  useLayoutEffect(() => {
    if (!open) {
      setPlacement(null);
      return;
    }
    const update = () => {
      const el = trigger.current;
      if (!el) return;
      const next = latest.current(el.getBoundingClientRect(), { width: window.innerWidth, height: window.innerHeight });
      setPlacement((prev) => (samePlacement(prev, next) ? prev : next));
    };
    update();
    window.addEventListener("resize", update);
    window.addEventListener("scroll", update, true);
    return () => {
      window.removeEventListener("resize", update);
      window.removeEventListener("scroll", update, true);
    };
  }, [open, trigger]);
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

/** Index after moving by `step` through `count` rows, wrapping around. */
export function wrapIndex(index: number, step: number, count: number): number {
  if (count <= 0) return 0;
  return (((index + step) % count) + count) % count;
}
