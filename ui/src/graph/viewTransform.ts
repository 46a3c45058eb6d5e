// The pan and zoom of a graph view's Transform: the bounds of what it shows, the transform that
// puts a scene point in the middle of the view, and the wheel zoom about the pointer. A scene
// point (x, y) is drawn at (t.x + t.k·(x + offset.x), t.y + t.k·(y + offset.y)); the renderer's
// views put the scene's origin in their middle, so their offset is half the view.

import type { Transform, ViewSize } from "./renderTypes";

export interface Point {
  x: number;
  y: number;
}

export interface Bounds {
  minX: number;
  minY: number;
  maxX: number;
  maxY: number;
}

/** How the wheel zooms: the scale is multiplied by e^(−factor·delta), within min..max. */
export interface WheelZoom {
  factor: number;
  min: number;
  max: number;
}

const NO_OFFSET: Point = { x: 0, y: 0 };
const none = () => 0;

/** The box around items that reach `halfWidth` and `halfHeight` either side of their centre; null when there are none. */
export function boundsOf<T extends Point>(
  items: Iterable<T>,
  halfWidth: (item: T) => number = none,
  halfHeight: (item: T) => number = none,
): Bounds | null {
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (const item of items) {
    const hw = halfWidth(item);
    const hh = halfHeight(item);
    minX = Math.min(minX, item.x - hw);
    maxX = Math.max(maxX, item.x + hw);
    minY = Math.min(minY, item.y - hh);
    maxY = Math.max(maxY, item.y + hh);
  }
  return minX > maxX ? null : { minX, minY, maxX, maxY };
}

export function middleOf(b: Bounds): Point {
  return { x: (b.minX + b.maxX) / 2, y: (b.minY + b.maxY) / 2 };
}

/** The view's middle: the offset of views whose scene origin sits there. */
export function middleOfView(size: ViewSize): Point {
  return { x: size.w / 2, y: size.h / 2 };
}

/** The transform at scale k that draws the scene point p in the middle of the view. */
export function centredAt(p: Point, k: number, size: ViewSize, offset: Point = NO_OFFSET): Transform {
  return { k, x: size.w / 2 - k * (p.x + offset.x), y: size.h / 2 - k * (p.y + offset.y) };
}

/** One wheel step of `delta` about the view point (px, py): the scene point under it stays there. */
export function zoomAbout(t: Transform, delta: number, px: number, py: number, zoom: WheelZoom): Transform {
  const k = Math.min(zoom.max, Math.max(zoom.min, t.k * Math.exp(-zoom.factor * delta)));
  const sx = (px - t.x) / t.k;
  const sy = (py - t.y) / t.k;
  return { k, x: px - k * sx, y: py - k * sy };
}
