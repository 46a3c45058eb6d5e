// Figures of the layout engine under Node: preparation (Louvain, ForceAtlas2, packing), ticks of
// the settle loop, and the packing of many small components. Run by ui/bench/graph-layout.mjs.

import { communityLayout } from "../communityLayout";
import { LayoutDriver } from "../driver";
import { packGroups } from "../packing";
import { prepareLayout } from "../prepare";
import { buildSimulation, warmupTicks } from "../simulation";
import { LAYOUT } from "../layoutTypes";
import type { Collider } from "../pillCollision";
import { ReferenceCollider } from "../reference/gridCollider";
import { generateGraph } from "./generate";
import { layoutInputOf } from "./layoutInput";
import { layoutQuality, type LayoutQuality } from "./layoutQuality";

const now = () => performance.now();

function quantile(values: number[], q: number): number {
  const s = [...values].sort((a, b) => a - b);
  return s.length === 0 ? 0 : s[Math.min(s.length - 1, Math.floor(s.length * q))];
}

/** One tick at 60 frames a second. */
export const FRAME_BUDGET_MS = 16;

export interface LayoutFigures {
  n: number;
  links: number;
  /** First preparation (Louvain, ForceAtlas2, packing, seeding), before the engine is warm. */
  coldPrepareMs: number;
  /** The same preparation run again. */
  prepareMs: number;
  buildMs: number;
  warmupMs: number;
  medianTickMs: number;
  p95TickMs: number;
  medianCollideMs: number;
  ticksToSettle: number;
  /** From the first settle-loop tick to the last, ticking back to back. */
  settleMs: number;
  /** Threads the ticks run on (the layout worker). */
  workers: number;
  quality: LayoutQuality;
}

export function measureLayout(n: number, maxTicks = 2000, collider?: () => Collider): LayoutFigures {
  const graph = generateGraph(n);
  const input = layoutInputOf(graph);
  let t = now();
  prepareLayout(layoutInputOf(graph));
  const coldPrepareMs = now() - t;
  t = now();
  const prepared = prepareLayout(input);
  const prepareMs = now() - t;
  t = now();
  buildSimulation(input, prepared);
  const buildMs = now() - t;

  const ticks: number[] = [];
  const collide: number[] = [];
  let frames: (() => void)[] = [];
  let lastTiming = { physicsMs: 0, collideMs: 0 };
  const driver = new LayoutDriver({
    report: (m) => {
      if (m.type === "positions" && m.timing) lastTiming = m.timing;
    },
    frame: (cb) => {
      frames.push(cb);
      return () => (frames = frames.filter((f) => f !== cb));
    },
    timing: true,
    now,
    collider,
  });
  t = now();
  driver.start(1, layoutInputOf(graph), true);
  const warmupMs = now() - t;
  let count = 0;
  const settleStart = now();
  while (frames.length > 0 && count < maxTicks) {
    const run = frames;
    frames = [];
    for (const f of run) f();
    ticks.push(lastTiming.physicsMs);
    collide.push(lastTiming.collideMs);
    count++;
  }
  const settleMs = now() - settleStart;
  const quality = layoutQuality(driver.nodes, input.linkSource, input.linkTarget, prepared.anchorX, prepared.anchorY);
  driver.dispose();
  return {
    n,
    links: graph.links.length,
    coldPrepareMs,
    prepareMs,
    buildMs,
    warmupMs,
    medianTickMs: quantile(ticks, 0.5),
    p95TickMs: quantile(ticks, 0.95),
    medianCollideMs: quantile(collide, 0.5),
    ticksToSettle: count,
    settleMs,
    workers: 1,
    quality,
  };
}

/** Median milliseconds per force over ticks of a fresh simulation after its warm-up. */
export function measureForces(n: number, ticks = 40): Record<string, number> {
  const graph = generateGraph(n);
  const input = layoutInputOf(graph);
  const { sim } = buildSimulation(input, prepareLayout(input));
  const times = new Map<string, number[]>();
  for (const name of ["charge", "link", "collide", "center", "x", "y"]) {
    const force = sim.force(name);
    if (!force) continue;
    const spent: number[] = [];
    times.set(name, spent);
    const timed = Object.assign((alpha: number) => {
      const t0 = now();
      force(alpha);
      spent.push(now() - t0);
    }, force);
    sim.force(name, timed as typeof force);
  }
  const total: number[] = [];
  sim.alpha(LAYOUT.freshAlpha);
  for (let k = 0; k < warmupTicks(n) + ticks; k++) {
    const t0 = now();
    sim.tick();
    total.push(now() - t0);
  }
  const out: Record<string, number> = {};
  const from = warmupTicks(n);
  let forces = 0;
  for (const [name, spent] of times) {
    out[name] = quantile(spent.slice(from), 0.5);
    forces += out[name];
  }
  out.tick = quantile(total.slice(from), 0.5);
  out.rest = Math.max(0, out.tick - forces);
  return out;
}

export function measurePacking(components: number): { groups: number; prepareMs: number; packMs: number } {
  const ids: string[] = [];
  const source: number[] = [];
  const target: number[] = [];
  for (let c = 0; c < components; c++) {
    ids.push(`a${c}`, `b${c}`);
    source.push(2 * c);
    target.push(2 * c + 1);
  }
  let t = now();
  const layout = communityLayout(ids, Int32Array.from(source), Int32Array.from(target), ids.map(() => []));
  const prepareMs = now() - t;
  const groups = layout.groups.map((g) => ({ radius: g.radius, size: g.nodes.length }));
  t = now();
  packGroups(groups);
  const packMs = now() - t;
  return { groups: groups.length, prepareMs, packMs };
}

export function runLayoutBench(sizes: number[] = [1000, 5000, 20000]): string[] {
  const out: string[] = [];
  const f = (v: number) => v.toFixed(1);
  out.push(`[graph-layout] settle loop stops below alpha ${LAYOUT.alphaMin}`);
  for (const n of sizes) {
    const r = measureLayout(n);
    out.push(
      `[graph-layout] n=${r.n} links=${r.links} preparation=${f(r.prepareMs)}ms ` +
        `(first run ${f(r.coldPrepareMs)}ms) simulation build=${f(r.buildMs)}ms ` +
        `fresh start to ready=${f(r.warmupMs)}ms`,
    );
    const within = r.p95TickMs <= FRAME_BUDGET_MS ? "within" : "OVER";
    out.push(
      `[graph-layout] n=${r.n} tick median=${f(r.medianTickMs)}ms p95=${f(r.p95TickMs)}ms ` +
        `(collision median ${f(r.medianCollideMs)}ms; ${within} the ${FRAME_BUDGET_MS}ms frame) ` +
        `ticks to settle=${r.ticksToSettle} settle wall time=${f(r.settleMs)}ms workers=${r.workers}`,
    );
    out.push(
      `[graph-layout] n=${r.n} settled layout: overlapping pills=${r.quality.overlaps} ` +
        `mean link length=${f(r.quality.meanLinkLength)} mean distance to anchor=${f(r.quality.meanAnchorDistance)}`,
    );
    const t = measureForces(n);
    out.push(
      `[graph-layout] n=${n} per force (median of 40 ticks): many-body=${f(t.charge)}ms link=${f(t.link)}ms ` +
        `collision=${f(t.collide)}ms centre+x+y=${f((t.center ?? 0) + (t.x ?? 0) + (t.y ?? 0))}ms ` +
        `integration and the rest=${f(t.rest)}ms of ${f(t.tick)}ms`,
    );
    // The same run with the earlier collider, for the layout it gave (too slow to repeat at 20k).
    if (n <= 5000) {
      const ref = measureLayout(n, undefined, () => new ReferenceCollider());
      out.push(
        `[graph-layout] n=${n} earlier collider: overlapping pills=${ref.quality.overlaps} ` +
          `mean link length=${f(ref.quality.meanLinkLength)} mean distance to anchor=${f(ref.quality.meanAnchorDistance)} ` +
          `(tick median ${f(ref.medianTickMs)}ms, collision ${f(ref.medianCollideMs)}ms)`,
      );
    }
  }
  const p = measurePacking(5000);
  out.push(
    `[graph-layout] packing ${p.groups} two-memo components: pack=${f(p.packMs)}ms ` +
      `whole community layout=${f(p.prepareMs)}ms`,
  );
  return out;
}
