// Figures of the layout engine under Node: preparation (Louvain, ForceAtlas2, packing), ticks of
// the settle loop (with the many-body force on helper threads, as in the layout worker), and the
// packing of many small components. Run by ui/bench/graph-layout.mjs.

import { Worker } from "node:worker_threads";

import { communityLayout } from "../communityLayout";
import { LayoutDriver, type TickTrace } from "../driver";
import { BodyForcePool, type HelperLike } from "../forcePool";
export { HELPER_MIN_NODES, helperCount } from "../forcePool";
import { packGroups } from "../packing";
import { prepareLayout } from "../prepare";
import { buildSimulation, warmupTicks } from "../simulation";
import { LAYOUT } from "../layoutTypes";
import { BandedCollision, PillCollider, collisionStrength, type CollisionBody, type Collider } from "../pillCollision";
import { ReferenceCollider } from "../../../test-support/graph/reference/gridCollider";
import { generateGraph } from "./generate";
import { layoutInputOf } from "./layoutInput";
import { layoutQuality, type LayoutQuality } from "./layoutQuality";
import { settleReference } from "./referenceLayout";
import { describeTail, tracedTick, type TracedTick } from "./tickTrace";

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
  /** The fastest tick: the closest figure to an idle machine when other work shares the cores. */
  minTickMs: number;
  medianTickMs: number;
  p95TickMs: number;
  medianCollideMs: number;
  ticksToSettle: number;
  /** From the first settle-loop tick to the last, ticking back to back. */
  settleMs: number;
  /** Threads the ticks run on: the layout thread and its force helpers. */
  workers: number;
  quality: LayoutQuality;
  /** The driver's count of ticks (warm-up included) at the settle loop's first traced tick; 0 untraced. */
  firstLoopRun: number;
}

/** A Node worker thread running the force helper of `file`, seen as the pool sees a Worker. */
function nodeHelper(file: string): HelperLike {
  const worker = new Worker(file);
  const like: HelperLike = {
    postMessage: (message, transfer) => worker.postMessage(message, transfer as never),
    terminate: () => void worker.terminate(),
    onmessage: null,
    onerror: null,
  };
  worker.on("message", (data) => like.onmessage?.({ data }));
  worker.on("error", (error) => like.onerror?.(error));
  return like;
}

export interface HelperSetup {
  /** The built helper entry for Node worker threads. */
  file: string;
  count: number;
  minNodes: number;
}

export async function measureLayout(
  n: number,
  options: { maxTicks?: number; collider?: () => Collider; helpers?: HelperSetup; trace?: TracedTick[] } = {},
): Promise<LayoutFigures> {
  const maxTicks = options.maxTicks ?? 2000;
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

  const setup = options.helpers;
  const pool = setup && setup.count > 0 && n >= setup.minNodes ? new BodyForcePool(() => nodeHelper(setup.file), setup.count) : null;
  const ticks: number[] = [];
  const collide: number[] = [];
  let count = 0;
  let readyAt = 0;
  let warmupMs = 0;
  let settleMs = 0;
  let finish: () => void = () => {};
  const finished = new Promise<void>((resolve) => (finish = resolve));
  let firstLoopRun = 0;
  const traceLoop = (tick: TickTrace) => {
    if (readyAt === 0 || !options.trace) return;
    if (firstLoopRun === 0) firstLoopRun = tick.run;
    options.trace.push(tracedTick(tick, performance.timeOrigin));
  };
  // Frames back to back: the figures are the ticks' own time, not the 16 ms frame pacing.
  const driver = new LayoutDriver({
    report: (m) => {
      if (m.type === "ready") {
        readyAt = now();
        warmupMs = readyAt - t;
      } else if (m.type === "positions" && m.timing && readyAt > 0) {
        ticks.push(m.timing.physicsMs);
        collide.push(m.timing.collideMs);
        count++;
      } else if (m.type === "settled") {
        settleMs = now() - readyAt;
        finish();
      }
    },
    frame: (cb) => {
      if (count >= maxTicks) {
        settleMs = now() - readyAt;
        finish();
        return () => {};
      }
      const handle = setImmediate(cb);
      return () => clearImmediate(handle);
    },
    timing: true,
    now,
    collider: options.collider,
    helpers: () => pool,
    trace: options.trace ? traceLoop : undefined,
  });
  t = now();
  driver.start(1, layoutInputOf(graph), true);
  await finished;
  const quality = layoutQuality(driver.nodes, input.linkSource, input.linkTarget, prepared.anchorX, prepared.anchorY);
  driver.dispose();
  const workers = 1 + (pool?.size ?? 0);
  pool?.dispose();
  return {
    n,
    links: graph.links.length,
    coldPrepareMs,
    prepareMs,
    buildMs,
    warmupMs,
    minTickMs: quantile(ticks, 0),
    medianTickMs: quantile(ticks, 0.5),
    p95TickMs: quantile(ticks, 0.95),
    medianCollideMs: quantile(collide, 0.5),
    ticksToSettle: count,
    settleMs,
    workers,
    quality,
    firstLoopRun,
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

/**
 * The collision alone on one thread: one application (3 iterations) on each of `states` states
 * of a settling layout (every 12th tick after the warm-up), `rounds` times over. The layout's
 * collision in bands (all swept here), the whole layout as one group (the collider of a dragged
 * memo and of small layouts), and the earlier collider take turns on the same copies so that a
 * busy machine weighs on all alike.
 */
export function measureCollision(n: number, states = 10, rounds = 5): { banded: number[]; engine: number[]; earlier: number[] } {
  const input = layoutInputOf(generateGraph(n));
  const { sim, nodes } = buildSimulation(input, prepareLayout(input));
  for (let k = warmupTicks(n); k > 0; k--) sim.tick();
  sim.alpha(LAYOUT.freshAlpha);
  const taken: { bodies: CollisionBody[]; strength: number }[] = [];
  for (let t = 0; taken.length < states; t++) {
    sim.tick();
    if (t % 12 !== 0) continue;
    const strength = collisionStrength(sim.alpha(), LAYOUT.collisionStrength, 1);
    taken.push({ bodies: nodes.map((d) => ({ x: d.x, y: d.y, width: d.width })), strength });
  }
  const options = { padding: LAYOUT.collisionPadding, iterations: LAYOUT.collisionIterations };
  const bands = new BandedCollision();
  const banded: Collider = {
    apply(bodies, strength) {
      if (bands.load(bodies, strength, options, LAYOUT.collisionBands, false)) bands.finish(bodies);
    },
  };
  const engine = new PillCollider();
  const earlier = new ReferenceCollider();
  const out = { banded: [] as number[], engine: [] as number[], earlier: [] as number[] };
  for (let r = 0; r < rounds; r++) {
    for (const state of taken) {
      for (const [collider, spent] of [
        [banded, out.banded],
        [engine, out.engine],
        [earlier, out.earlier],
      ] as const) {
        const bodies = state.bodies.map((b) => ({ ...b }));
        const t0 = now();
        collider.apply(bodies, state.strength, options);
        spent.push(now() - t0);
      }
    }
  }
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

/** Figures of the collision alone at each size (see `measureCollision`). */
export function runCollisionBench(sizes: number[] = [5000, 20000]): string[] {
  const f = (v: number) => v.toFixed(2);
  return sizes.map((n) => {
    const r = measureCollision(n);
    const part = (v: number[]) => `median ${f(quantile(v, 0.5))}ms fastest ${f(quantile(v, 0))}ms p95 ${f(quantile(v, 0.95))}ms`;
    return (
      `[graph-layout] n=${n} collision alone on one thread, one application on 10 settling states x5, taking turns: ` +
      `in ${LAYOUT.collisionBands} bands ${part(r.banded)}; as one group ${part(r.engine)}; earlier collider ${part(r.earlier)}`
    );
  });
}

export async function runLayoutBench(sizes: number[] = [1000, 5000, 20000], helpers?: HelperSetup): Promise<string[]> {
  const out: string[] = [];
  const f = (v: number) => v.toFixed(1);
  const q = (r: LayoutQuality) =>
    `overlapping pills=${r.overlaps} mean link length=${f(r.meanLinkLength)} mean distance to anchor=${f(r.meanAnchorDistance)}`;
  out.push(`[graph-layout] settle loop stops below alpha ${LAYOUT.alphaMin}`);
  if (helpers) out.push(`[graph-layout] force helpers: ${helpers.count} from ${helpers.minNodes} memos on (workers = the layout thread and its helpers)`);
  for (const n of sizes) {
    const r = await measureLayout(n, { helpers });
    out.push(
      `[graph-layout] n=${r.n} links=${r.links} preparation=${f(r.prepareMs)}ms ` +
        `(first run ${f(r.coldPrepareMs)}ms) simulation build=${f(r.buildMs)}ms ` +
        `fresh start to ready=${f(r.warmupMs)}ms`,
    );
    const within = r.p95TickMs <= FRAME_BUDGET_MS ? "within" : "OVER";
    out.push(
      `[graph-layout] n=${r.n} tick median=${f(r.medianTickMs)}ms p95=${f(r.p95TickMs)}ms fastest=${f(r.minTickMs)}ms ` +
        `(collision median ${f(r.medianCollideMs)}ms, beside the many-body force when workers>1; ${within} the ${FRAME_BUDGET_MS}ms frame) ` +
        `ticks to settle=${r.ticksToSettle} settle wall time=${f(r.settleMs)}ms workers=${r.workers}`,
    );
    out.push(`[graph-layout] n=${r.n} settled layout: ${q(r.quality)}`);
    const t = measureForces(n);
    out.push(
      `[graph-layout] n=${n} one thread, per force (median of 40 ticks): many-body=${f(t.charge)}ms link=${f(t.link)}ms ` +
        `collision=${f(t.collide)}ms centre+x+y=${f((t.center ?? 0) + (t.x ?? 0) + (t.y ?? 0))}ms ` +
        `integration and the rest=${f(t.rest)}ms of ${f(t.tick)}ms`,
    );
    // The reference layouts (too slow to repeat at 20k): the one-thread many-body force, and the
    // earlier collider.
    if (n <= 5000) {
      const input = layoutInputOf(generateGraph(n));
      const settled = settleReference(input);
      const prepared = prepareLayout(input);
      const rq = layoutQuality(settled.layout.nodes, input.linkSource, input.linkTarget, prepared.anchorX, prepared.anchorY);
      out.push(`[graph-layout] n=${n} one-thread reference: ${q(rq)} ticks to settle=${settled.ticks}`);
      const ref = await measureLayout(n, { collider: () => new ReferenceCollider() });
      out.push(
        `[graph-layout] n=${n} earlier collider: ${q(ref.quality)} ` +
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

/** The tick figures at each size (20k by default), then the slowest ticks and how each ran. */
export async function runTickTrace(sizes: number[] = [20000], helpers?: HelperSetup): Promise<string[]> {
  const out: string[] = [];
  const f = (v: number) => v.toFixed(1);
  for (const n of sizes) {
    const trace: TracedTick[] = [];
    const r = await measureLayout(n, { helpers, trace });
    out.push(
      `[graph-layout] n=${n} tick median=${f(r.medianTickMs)}ms p95=${f(r.p95TickMs)}ms ticks to settle=${r.ticksToSettle} ` +
        `settle wall time=${f(r.settleMs)}ms workers=${r.workers}`,
    );
    if (trace.length === 0) out.push(`[graph-layout] n=${n} no ticks with helpers to trace (one thread)`);
    else out.push(...describeTail(`[graph-layout] n=${n}`, trace, r.firstLoopRun));
  }
  return out;
}
