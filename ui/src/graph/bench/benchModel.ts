// Pure parts of the graph benchmark page: the count parameter, the fit, the statistics text.

import type { RenderStats, Transform } from "../renderTypes";

export const DEFAULT_COUNT = 1000;
export const MAX_COUNT = 20000;
export const COUNT_CHOICES = [1000, 5000, 10000, 20000] as const;
export const FRAME_WINDOW = 90;
export const MIN_ZOOM = 0.05;
export const MAX_ZOOM = 8;

export const BENCH_TEXT = {
  nodesChoice: "nodes:",
  jitter: "animate (jitter)",
  community: "colour borders by community",
  hint: "drag = pan · wheel = zoom",
  failed: "[graph-bench] failed to start",
} as const;

/** The memo count from the page's query: default 1000 when absent or unparsable, within 1..20000. */
export function parseCount(search: string): number {
  const raw = new URLSearchParams(search).get("n");
  const n = raw == null ? Number.NaN : Number.parseInt(raw, 10);
  if (!Number.isFinite(n)) return DEFAULT_COUNT;
  return Math.min(MAX_COUNT, Math.max(1, n));
}

/** Fits the bounding box of the memo centres into the window (zoom at most 1.5). */
export function fitTransform(points: readonly { x: number; y: number }[], w: number, h: number): Transform {
  if (points.length === 0) return { x: 0, y: 0, k: 1 };
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (const p of points) {
    if (p.x < minX) minX = p.x;
    if (p.x > maxX) maxX = p.x;
    if (p.y < minY) minY = p.y;
    if (p.y > maxY) maxY = p.y;
  }
  const bw = maxX - minX || 1;
  const bh = maxY - minY || 1;
  const k = Math.min(w / (1.15 * bw), h / (1.15 * bh), 1.5);
  const cx = (minX + maxX) / 2;
  const cy = (minY + maxY) / 2;
  // A scene point (x, y) is drawn at (t.x + k·(x + w/2), t.y + k·(y + h/2)).
  return { x: w / 2 - k * (cx + w / 2), y: h / 2 - k * (cy + h / 2), k };
}

/** Zooms by e^(−0.0015·delta) within 0.05..8, keeping the scene point under the pointer fixed. */
export function zoomAt(t: Transform, delta: number, px: number, py: number, w: number, h: number): Transform {
  const k = Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, t.k * Math.exp(-0.0015 * delta)));
  const sx = (px - t.x) / t.k - w / 2;
  const sy = (py - t.y) / t.k - h / 2;
  return { x: px - k * (sx + w / 2), y: py - k * (sy + h / 2), k };
}

export interface StatsInput {
  frameTimes: readonly number[];
  nodes: number;
  edges: number;
  stats: RenderStats;
  zoom: number;
  renderer: "WebGL" | "WebGPU";
}

export function statsText(s: StatsInput): string {
  const avg = s.frameTimes.length ? s.frameTimes.reduce((a, b) => a + b, 0) / s.frameTimes.length : 0;
  const fps = avg > 0 ? 1000 / avg : 0;
  return [
    `FPS ${fps.toFixed(0).padStart(4)} (${avg.toFixed(1)} ms)`,
    `nodes ${s.nodes}`,
    `edges ${s.edges}`,
    `visible nodes ${s.stats.visibleNodes}`,
    `visible edges ${s.stats.visibleEdges}`,
    `visible labels ${s.stats.visibleLabels}`,
    `zoom ${s.zoom.toFixed(2)}x`,
    `renderer ${s.renderer}`,
  ].join("\n");
}
