// Pure parts of the graph benchmark page: the count parameter, the fit, the statistics text.

import type { RenderStats, Transform } from "../renderTypes";
import { boundsOf, centredAt, middleOf, middleOfView, zoomAbout } from "../viewTransform";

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
  const box = boundsOf(points);
  if (!box) return { x: 0, y: 0, k: 1 };
  const bw = box.maxX - box.minX || 1;
  const bh = box.maxY - box.minY || 1;
  const k = Math.min(w / (1.15 * bw), h / (1.15 * bh), 1.5);
  const size = { w, h };
  return centredAt(middleOf(box), k, size, middleOfView(size));
}

const WHEEL = { factor: 0.0015, min: MIN_ZOOM, max: MAX_ZOOM };

/** Zooms by e^(−0.0015·delta) within 0.05..8, keeping the scene point under the pointer fixed. */
export function zoomAt(t: Transform, delta: number, px: number, py: number): Transform {
  return zoomAbout(t, delta, px, py, WHEEL);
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
