// The layout driver: prepares a start, warms the simulation up, runs the settle loop and applies
// the view's pins, drags and position updates. The same code runs in the worker, in the window
// and under Node; only the host (timers and the way reports leave) differs.
//
// Where the host has force helpers (the worker, for large layouts), a tick is asynchronous: the
// helpers compute the many-body force while this thread runs the collision (the helpers sweeping
// some of its bands when this thread is the slower), then the rest of the tick runs here.
// Requests that arrive while a tick is out wait for it, as they would behind a synchronous tick.
// Both ways give the same layout, so each tick takes the way that has been faster lately: on a
// busy machine threads that wait for each other can lose to one.

import { LAYOUT, STATE_STRIDE, type LayoutInput, type LayoutReport } from "./layoutTypes";
import { prepareLayout } from "./prepare";
import type { BodyForcePool, BodyForces } from "./forcePool";
import type { Collider } from "./pillCollision";
import { buildSimulation, warmupTicks, type LayoutSimulation } from "./simulation";

type Cancel = () => void;

export type TickWay = "alone" | "helped";

/** A tick under way: the way it runs, whether it probes the slower way, and when it began. */
export interface WayTick {
  way: TickWay;
  probe: boolean;
  /** Ticks run since the start, this one included. */
  run: number;
  startedAt: number;
}

/** Ticks between probes while both ways are close, and again after a change of way. */
const PROBE_EVERY = 32;
/** The widest gap between probes, reached by doubling while the probed way stays far slower. */
const PROBE_EVERY_MOST = 128;
/** How much slower than the faster way the probed way must be for the probes to spread. */
const SPREAD_ABOVE = 1.5;
/** The first helped tick carries the helpers' start-up and is not counted, so the first probe comes early. */
const EARLY_PROBE = 3;

const otherWay = (way: TickWay): TickWay => (way === "alone" ? "helped" : "alone");

/**
 * The way each tick takes: the one that has been faster lately, and now and then the other as a
 * probe, to notice when it has become the faster. A probe of a far slower way costs a long tick,
 * so while the probes keep finding it far slower they come ever more seldom.
 */
export class TickWays {
  /** Recent milliseconds per tick each way (NaN until measured). */
  private spent = { alone: Number.NaN, helped: Number.NaN };
  private run = 0;
  private gap = PROBE_EVERY;
  private nextProbe = PROBE_EVERY;
  private helpedYet = false;
  private lastFaster: TickWay | null = null;

  constructor(private readonly now: () => number) {}

  /** Starts a tick, at now. */
  begin(): WayTick {
    const run = ++this.run;
    // Unmeasured ways count as helped: the helpers are started for layouts they speed up.
    const faster: TickWay = this.spent.alone < this.spent.helped ? "alone" : "helped";
    if (this.lastFaster !== null && faster !== this.lastFaster) {
      this.gap = PROBE_EVERY;
      this.nextProbe = Math.min(this.nextProbe, run + PROBE_EVERY);
    }
    this.lastFaster = faster;
    const probe = run === EARLY_PROBE || run >= this.nextProbe;
    // Until its end says otherwise, as if the probe found the ways close.
    if (probe && run !== EARLY_PROBE) this.nextProbe = run + PROBE_EVERY;
    return { way: probe ? otherWay(faster) : faster, probe, run, startedAt: this.now() };
  }

  /**
   * Ends the tick, at now, and answers its milliseconds. A probe's time stands for its way at
   * once; other ticks move their way's estimate by a quarter.
   */
  end(tick: WayTick): number {
    const ms = this.now() - tick.startedAt;
    if (tick.way === "helped" && !this.helpedYet) {
      this.helpedYet = true;
      return ms;
    }
    const last = this.spent[tick.way];
    this.spent[tick.way] = tick.probe || Number.isNaN(last) ? ms : last + 0.25 * (ms - last);
    if (tick.probe && tick.run !== EARLY_PROBE) {
      const far = ms > SPREAD_ABOVE * this.spent[otherWay(tick.way)];
      this.gap = far ? Math.min(2 * this.gap, PROBE_EVERY_MOST) : PROBE_EVERY;
      this.nextProbe = tick.run + this.gap;
    }
    return ms;
  }
}

export interface DriverHost {
  report(message: LayoutReport): void;
  /** Next settle-loop frame. */
  frame(callback: () => void): Cancel;
  /** Next macrotask for a warm-up chunk; absent where the warm-up runs at once (the worker). */
  chunk?: (callback: () => void) => Cancel;
  /** Measure and report tick timings (worker only). */
  timing?: boolean;
  now?: () => number;
  /** Another collider for the layout (the benchmark's reference); the engine's own by default. */
  collider?: () => Collider;
  /** Helpers for the many-body force of a layout of this many nodes, or null to tick alone. */
  helpers?: (count: number) => BodyForcePool | null;
  /** Told of each tick with helpers at hand once it is done, with how it ran (the benchmark's trace). */
  trace?: (tick: TickTrace) => void;
}

export interface TickTrace extends WayTick {
  ms: number;
  /** Milliseconds of the collision on this thread. */
  collideMs: number;
  /** From the tick's start: when this thread had done its part and began to wait, and when the helpers' answer came (NaN alone). */
  ownDoneMs: number;
  answeredMs: number;
  /** The helpers' answer (their many-body timings included), or null for a tick alone. */
  forces: BodyForces | null;
}

export type DriverPhase = "idle" | "warming" | "settling" | "settled";

export class LayoutDriver {
  private layout: LayoutSimulation | null = null;
  private gen = 0;
  private pending: Cancel | null = null;
  private phaseValue: DriverPhase = "idle";
  private lastPhysicsMs = 0;
  private pool: BodyForcePool | null = null;
  /** A tick waiting for the helpers, and the requests that arrived meanwhile. */
  private inFlight = false;
  private held: (() => void)[] = [];
  /** The way of each tick, where there are helpers. */
  private ways: TickWays | null = null;

  constructor(private readonly host: DriverHost) {}

  get phase(): DriverPhase {
    return this.phaseValue;
  }

  get generation(): number {
    return this.gen;
  }

  get alpha(): number {
    return this.layout ? this.layout.sim.alpha() : 0;
  }

  /** The simulation's nodes, for tests and benchmarks. */
  get nodes(): LayoutSimulation["nodes"] {
    return this.layout ? this.layout.nodes : [];
  }

  start(gen: number, input: LayoutInput, isFresh: boolean): void {
    this.stopLoops();
    this.gen = gen;
    const prepared = prepareLayout(input);
    this.layout = buildSimulation(input, prepared, this.host.collider?.());
    this.layout.collide.scale = 1;
    this.pool = this.host.helpers?.(input.count) ?? null;
    this.ways = this.pool ? new TickWays(() => this.clock()) : null;
    this.host.report({ type: "meta", gen, community: prepared.community, ringRadii: prepared.ringRadii });
    if (!isFresh) {
      this.finishStart(LAYOUT.updateAlpha);
      return;
    }
    let left = warmupTicks(input.count);
    const chunk = this.host.chunk;
    if (!chunk && !this.pool) {
      while (left-- > 0) this.tick();
      this.finishStart(LAYOUT.freshAlpha);
      return;
    }
    this.phaseValue = "warming";
    if (!chunk) {
      const layout = this.layout;
      const next = () => {
        if (this.layout !== layout) return;
        if (left-- > 0) this.advance(next);
        else this.finishStart(LAYOUT.freshAlpha);
      };
      next();
      return;
    }
    const step = () => {
      this.pending = null;
      for (let k = 0; k < LAYOUT.warmupChunk && left > 0; k++, left--) this.tick();
      if (left > 0) this.pending = chunk(step);
      else this.finishStart(LAYOUT.freshAlpha);
    };
    this.pending = chunk(step);
  }

  setPin(index: number, x: number, y: number): void {
    if (this.hold(() => this.setPin(index, x, y))) return;
    const node = this.node(index);
    if (!node) return;
    node.fx = node.x = x;
    node.fy = node.y = y;
  }

  unpin(index: number): void {
    if (this.hold(() => this.unpin(index))) return;
    const node = this.node(index);
    if (!node) return;
    node.fx = null;
    node.fy = null;
  }

  beginDrag(): void {
    if (this.hold(() => this.beginDrag())) return;
    if (!this.layout) return;
    this.layout.collide.scale = LAYOUT.dragCollisionScale;
    this.layout.sim.alphaTarget(LAYOUT.dragAlphaTarget);
    this.restartIfSettled();
  }

  endDrag(): void {
    if (this.hold(() => this.endDrag())) return;
    if (!this.layout) return;
    this.layout.collide.scale = 1;
    this.layout.sim.alphaTarget(0);
  }

  reheat(alpha: number): void {
    if (this.hold(() => this.reheat(alpha))) return;
    if (!this.layout || !Number.isFinite(alpha)) return;
    this.layout.sim.alpha(alpha);
    this.restartIfSettled();
  }

  setPositions(state: Float32Array): void {
    if (this.hold(() => this.setPositions(state))) return;
    if (!this.layout) return;
    const nodes = this.layout.nodes;
    const n = Math.min(nodes.length, Math.floor(state.length / STATE_STRIDE));
    for (let i = 0; i < n; i++) {
      const o = i * STATE_STRIDE;
      const node = nodes[i];
      if (Number.isFinite(state[o])) node.x = state[o];
      if (Number.isFinite(state[o + 1])) node.y = state[o + 1];
      node.vx = Number.isFinite(state[o + 2]) ? state[o + 2] : 0;
      node.vy = Number.isFinite(state[o + 3]) ? state[o + 3] : 0;
      node.fx = Number.isNaN(state[o + 4]) ? null : state[o + 4];
      node.fy = Number.isNaN(state[o + 5]) ? null : state[o + 5];
    }
  }

  dispose(): void {
    this.stopLoops();
    this.layout = null;
    this.pool = null;
    this.ways = null;
    this.phaseValue = "idle";
  }

  /** Keeps a request for after the tick in flight; answers whether it did. */
  private hold(request: () => void): boolean {
    if (!this.inFlight) return false;
    this.held.push(request);
    return true;
  }

  /** One tick, then `then`: at once alone, or once the helpers have answered. */
  private advance(then: () => void): void {
    const layout = this.layout;
    const pool = this.pool;
    if (!layout) return;
    if (!pool || pool.size === 0 || !this.ways) {
      this.tick();
      then();
      return;
    }
    const ways = this.ways;
    const tick = ways.begin();
    if (tick.way === "alone") {
      this.tick();
      const ms = ways.end(tick);
      this.host.trace?.({ ...tick, ms, collideMs: layout.collide.lastMs, ownDoneMs: Number.NaN, answeredMs: Number.NaN, forces: null });
      then();
      return;
    }
    const sim = layout.sim;
    // The alpha the simulation's own step will reach, by its own formula.
    const alpha = sim.alpha() + (sim.alphaTarget() - sim.alpha()) * sim.alphaDecay();
    const charge = layout.charge;
    this.inFlight = true;
    let ownDoneMs = Number.NaN;
    // The helpers start on the many-body force at once; the collision's bands follow.
    pool.run(layout.nodes, { strength: charge.strength, distanceMax: charge.distanceMax, alpha, salt: charge.salt }, (forces) => {
      if (this.layout !== layout) return;
      const answeredMs = this.host.trace ? this.clock() - tick.startedAt : Number.NaN;
      if (forces) {
        charge.supply(alpha, forces.ax, forces.ay);
        layout.collide.take(forces.swept, forces.doneAt);
      }
      sim.tick();
      this.lastPhysicsMs = ways.end(tick);
      this.host.trace?.({ ...tick, ms: this.lastPhysicsMs, collideMs: layout.collide.lastMs, ownDoneMs, answeredMs, forces });
      this.inFlight = false;
      const held = this.held;
      this.held = [];
      for (const request of held) request();
      then();
    });
    pool.sweep(layout.collide.split(alpha, pool.size));
    layout.collide.sweepOwn();
    // The answer always comes later than the run's call, so after this.
    ownDoneMs = this.host.trace ? this.clock() - tick.startedAt : Number.NaN;
  }

  private clock(): number {
    return this.host.now ? this.host.now() : performance.now();
  }

  /** One simulation step, timed when the host asks for timings. */
  tick(): void {
    const layout = this.layout;
    if (!layout) return;
    if (this.host.timing) {
      const now = this.host.now ?? (() => performance.now());
      const t0 = now();
      layout.sim.tick();
      this.lastPhysicsMs = now() - t0;
    } else {
      layout.sim.tick();
    }
  }

  private node(index: number) {
    if (!this.layout || !Number.isInteger(index)) return undefined;
    return this.layout.nodes[index];
  }

  private finishStart(alpha: number): void {
    if (!this.layout) return;
    this.layout.sim.alpha(alpha);
    this.sendPositions();
    this.host.report({ type: "ready", gen: this.gen });
    this.startLoop();
  }

  private sendPositions(): void {
    const layout = this.layout;
    if (!layout) return;
    const nodes = layout.nodes;
    const positions = new Float32Array(nodes.length * 2);
    for (let i = 0; i < nodes.length; i++) {
      positions[2 * i] = nodes[i].x;
      positions[2 * i + 1] = nodes[i].y;
    }
    const message: LayoutReport = { type: "positions", gen: this.gen, positions, alpha: layout.sim.alpha() };
    if (this.host.timing) message.timing = { physicsMs: this.lastPhysicsMs, collideMs: layout.collide.lastMs };
    this.host.report(message);
  }

  private startLoop(): void {
    this.phaseValue = "settling";
    this.pending = this.host.frame(this.frame);
  }

  private readonly frame = () => {
    this.pending = null;
    const layout = this.layout;
    if (!layout) return;
    this.advance(() => {
      this.sendPositions();
      if (layout.sim.alpha() < LAYOUT.alphaMin) {
        this.phaseValue = "settled";
        this.host.report({ type: "settled", gen: this.gen });
        return;
      }
      this.pending = this.host.frame(this.frame);
    });
  };

  private restartIfSettled(): void {
    if (this.phaseValue === "settled") this.startLoop();
  }

  private stopLoops(): void {
    if (this.pending) this.pending();
    this.pending = null;
    this.inFlight = false;
    this.held = [];
    this.phaseValue = "idle";
  }
}
