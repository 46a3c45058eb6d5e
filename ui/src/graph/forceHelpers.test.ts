import { afterEach, describe, expect, it } from "vitest";
import { generateGraph } from "./bench/generate";
import { layoutInputOf } from "./bench/layoutInput";
import { layoutQuality } from "./bench/layoutQuality";
import { referenceSimulation, settleReference } from "./bench/referenceLayout";
import { LayoutDriver } from "./driver";
import { createForceHelper } from "./forceHelper";
import { BodyForcePool, type BodyForces, type HelperLike } from "./forcePool";
import { LAYOUT, STATE_STRIDE, type LayoutInput, type LayoutReport } from "./layoutTypes";
import { manyBodyForce } from "./manyBody";
import { prepareLayout } from "./prepare";
import { mulberry32 } from "./random";
import { buildSimulation, type LayoutSimulation } from "./simulation";
import { createWorkerEndpoint } from "./workerEndpoint";

/** A helper on a message channel of this thread: messages are cloned and transferred as to a worker. */
function channelHelper(log?: { terminated?: number; sent?: number }, delayMs = 0): HelperLike {
  const channel = new MessageChannel();
  const handle = createForceHelper((m, t) =>
    delayMs > 0 ? setTimeout(() => channel.port2.postMessage(m, t), delayMs) : channel.port2.postMessage(m, t),
  );
  channel.port2.onmessage = (e) => handle(e.data);
  const like: HelperLike = {
    postMessage: (m, t) => {
      if (log) log.sent = (log.sent ?? 0) + 1;
      channel.port1.postMessage(m, t);
    },
    terminate: () => {
      channel.port1.close();
      channel.port2.close();
      if (log) log.terminated = (log.terminated ?? 0) + 1;
    },
    onmessage: null,
    onerror: null,
  };
  channel.port1.onmessage = (e) => like.onmessage?.({ data: e.data });
  return like;
}

/** A helper that fails at its first request, as a worker whose script throws. */
function failingHelper(): HelperLike {
  const like: HelperLike = {
    postMessage: () => setTimeout(() => like.onerror?.(new Error("helper crashed")), 0),
    terminate: () => {},
    onmessage: null,
    onerror: null,
  };
  return like;
}

const pools: BodyForcePool[] = [];
function pool(count: number, spawn: () => HelperLike = () => channelHelper()): BodyForcePool {
  const p = new BodyForcePool(spawn, count);
  pools.push(p);
  return p;
}
afterEach(() => {
  while (pools.length) pools.pop()!.dispose();
});

const runPool = (p: BodyForcePool, layout: LayoutSimulation, alpha: number) =>
  new Promise<BodyForces | null>((resolve) =>
    p.run(layout.nodes, { strength: layout.charge.strength, distanceMax: layout.charge.distanceMax, alpha, salt: layout.charge.salt }, resolve),
  );

/** The input with every position (and velocity) taken from the simulation, so both start alike. */
function stateOf(input: LayoutInput, layout: LayoutSimulation): LayoutInput {
  const state = new Float32Array(input.count * STATE_STRIDE).fill(Number.NaN);
  layout.nodes.forEach((d, i) => {
    state.set([d.x, d.y, d.vx, d.vy], i * STATE_STRIDE);
  });
  return { ...input, state };
}

/** Two simulations from one mid-layout state: the reference's and the engine's. */
function twins(n: number) {
  const base = layoutInputOf(generateGraph(n));
  const warm = referenceSimulation(base);
  for (let k = 0; k < 30; k++) warm.sim.tick();
  const input = stateOf(base, warm);
  const prepared = prepareLayout(input);
  const ref = referenceSimulation(input);
  const ours = buildSimulation(input, prepared);
  // The float state rounds both the same way; copy the exact doubles so the twins are equal.
  ref.nodes.forEach((d, i) => Object.assign(d, { x: warm.nodes[i].x, y: warm.nodes[i].y, vx: warm.nodes[i].vx, vy: warm.nodes[i].vy }));
  ours.nodes.forEach((d, i) => Object.assign(d, { x: warm.nodes[i].x, y: warm.nodes[i].y, vx: warm.nodes[i].vx, vy: warm.nodes[i].vy }));
  return { ref, ours };
}

function largestDifference(a: LayoutSimulation, b: LayoutSimulation): number {
  let worst = 0;
  a.nodes.forEach((d, i) => {
    const e = b.nodes[i];
    worst = Math.max(worst, Math.abs(d.x - e.x), Math.abs(d.y - e.y), Math.abs(d.vx - e.vx), Math.abs(d.vy - e.vy));
  });
  return worst;
}

describe("forces spread over helpers", () => {
  const alpha = 0.3;

  it("gives the many-body force of the one-thread reference, within 1e-6 per coordinate", async () => {
    const { ref, ours } = twins(4000);
    const forces = await runPool(pool(3), ours, alpha);
    expect(forces).not.toBeNull();
    ours.charge.supply(alpha, forces!.ax, forces!.ay);
    ours.sim.force("charge")!(alpha);
    ref.sim.force("charge")!(alpha);
    expect(largestDifference(ref, ours)).toBeLessThan(1e-6);
    expect(forces!.ax.some((v) => Math.abs(v) > 1e-3)).toBe(true);
  });

  it.each(["link", "center", "x", "y"])("leaves the %s force as the reference has it", (name) => {
    const { ref, ours } = twins(2000);
    ours.sim.force(name)!(alpha);
    ref.sim.force(name)!(alpha);
    expect(largestDifference(ref, ours)).toBeLessThan(1e-6);
  });

  it("ticks as the reference does when the collision runs beside the helpers", async () => {
    const { ref, ours } = twins(3000);
    for (let k = 0; k < 3; k++) {
      const sim = ours.sim;
      const next = sim.alpha() + (sim.alphaTarget() - sim.alpha()) * sim.alphaDecay();
      const forcesPromise = runPool(pool(2), ours, next);
      ours.collide.precompute(next);
      const forces = await forcesPromise;
      ours.charge.supply(next, forces!.ax, forces!.ay);
      sim.tick();
      ref.sim.tick();
    }
    expect(largestDifference(ref, ours)).toBeLessThan(1e-6);
  });

  it("computes what one thread computes, on a layout wider than the reach and for coincident nodes", async () => {
    // Clusters spread far beyond the maximum distance: a helper must still sum as the whole tree does.
    const draw = mulberry32(5);
    const nodes = Array.from({ length: 3000 }, (_, i) => {
      const cx = (i % 12) * 1500;
      const cy = Math.floor(i / 600) * 900;
      return { x: cx + (draw() - 0.5) * 700, y: cy + (draw() - 0.5) * 500, vx: 0, vy: 0 };
    });
    nodes.push({ ...nodes[3] }, { ...nodes[3] }, { ...nodes[77] });
    const alone = nodes.map((d) => ({ ...d }));
    const force = manyBodyForce(-220, 500);
    force.initialize(alone);
    force(0.5);
    const forces = await new Promise<BodyForces | null>((resolve) =>
      pool(4).run(nodes, { strength: -220, distanceMax: 500, alpha: 0.5, salt: 0 }, resolve),
    );
    nodes.forEach((_, i) => {
      expect(forces!.ax[i]).toBe(alone[i].vx);
      expect(forces!.ay[i]).toBe(alone[i].vy);
    });
    // The three copies of node 3 are pushed apart, not along one shared offset.
    const [a, b, c] = [3, 3000, 3001].map((i) => [forces!.ax[i], forces!.ay[i]]);
    expect(new Set([a, b, c].map((v) => v.join())).size).toBe(3);
  });

  it("keeps ticking exactly as one thread does while the helpers' shares shift", async () => {
    const input = layoutInputOf(generateGraph(5000));
    const alone = buildSimulation(input, prepareLayout(input));
    const spread = buildSimulation(input, prepareLayout(input));
    const p = pool(4);
    for (let t = 0; t < 12; t++) {
      const sim = spread.sim;
      const next = sim.alpha() + (sim.alphaTarget() - sim.alpha()) * sim.alphaDecay();
      const forces = await runPool(p, spread, next);
      spread.charge.supply(next, forces!.ax, forces!.ay);
      sim.tick();
      alone.sim.tick();
    }
    expect(largestDifference(alone, spread)).toBe(0);
  }, 60_000);

  it.each([
    ["every band of the collision on the helpers", [0.2, 0.5, 0.3], false],
    ["some bands of the collision on the helpers", [0, 0.4, 0.1], false],
    ["bands handed to a helper that fails", [0.2, 0.2, 0.2], true],
  ])("ticks exactly as one thread does with %s", async (_, shares, failing) => {
    // Large enough for its collision to be cut into bands.
    const input = layoutInputOf(generateGraph(LAYOUT.collisionBandMinNodes));
    const alone = buildSimulation(input, prepareLayout(input));
    const spread = buildSimulation(input, prepareLayout(input));
    alone.sim.alpha(0.3);
    spread.sim.alpha(0.3);
    const p = pool(3, failing ? failingHelper : () => channelHelper());
    let handedBack = 0;
    // Four ticks: the edges shift every other one.
    for (let t = 0; t < 4; t++) {
      const sim = spread.sim;
      const next = sim.alpha() + (sim.alphaTarget() - sim.alpha()) * sim.alphaDecay();
      spread.collide.shares = [...shares];
      const answer = runPool(p, spread, next);
      p.sweep(spread.collide.split(next, p.size));
      spread.collide.sweepOwn();
      const forces = await answer;
      if (forces) {
        spread.charge.supply(next, forces.ax, forces.ay);
        spread.collide.take(forces.swept, forces.doneAt);
        handedBack += forces.swept.filter((job) => job).length;
      }
      sim.tick();
      alone.sim.tick();
    }
    expect(handedBack > 0).toBe(!failing);
    expect(largestDifference(alone, spread)).toBe(0);
  }, 60_000);

  it("drops the answers of a run that a newer run replaced", async () => {
    const { ours } = twins(3000);
    const p = pool(2);
    const first = runPool(p, ours, 0.5);
    const second = runPool(p, ours, 0.25);
    expect(await first).toBeNull();
    const got = await second;
    // The surviving answer is the one for alpha 0.25: half of what 0.5 gives.
    const again = await runPool(p, ours, 0.5);
    expect(got!.ax[10] * 2).toBeCloseTo(again!.ax[10], 9);
  });

  it("answers null once a helper fails, and stops the others", async () => {
    const { ours } = twins(3000);
    const log = { terminated: 0 };
    let spawned = 0;
    const p = pool(3, () => (spawned++ === 1 ? failingHelper() : channelHelper(log)));
    expect(await runPool(p, ours, 0.5)).toBeNull();
    expect(p.size).toBe(0);
    expect(log.terminated).toBe(2);
    expect(await runPool(p, ours, 0.5)).toBeNull();
  });
});

/**
 * Settles a fresh start of the driver with these helpers, frames back to back. By default the
 * clock counts its readings, so every tick seems to take as long and the helpers get them all
 * but the probes; `realClock` lets the driver choose by real times.
 */
function settleDriver(input: LayoutInput, helpers: BodyForcePool | null, realClock = false) {
  let readings = 0;
  const reports: LayoutReport[] = [];
  return new Promise<{ driver: LayoutDriver; reports: LayoutReport[] }>((resolve) => {
    const driver = new LayoutDriver({
      report: (m) => {
        reports.push(m);
        if (m.type === "settled") resolve({ driver, reports });
      },
      frame: (cb) => {
        const h = setImmediate(cb);
        return () => clearImmediate(h);
      },
      helpers: () => helpers,
      now: realClock ? () => performance.now() : () => readings++,
    });
    driver.start(1, input, true);
  });
}

describe("layout driver with helpers", () => {
  // The settled layout of the reference and of the engine with helpers: the same physics, so the
  // figures agree closely. Tolerance: a tenth of the overlapping pairs (and 2), 1 % on the means.
  it.each([1000, 5000])(
    "settles %i memos into the layout of the one-thread reference",
    async (n) => {
      const input = layoutInputOf(generateGraph(n));
      const prepared = prepareLayout(input);
      const reference = settleReference(layoutInputOf(generateGraph(n)));
      const log = { sent: 0 };
      const { driver, reports } = await settleDriver(input, pool(3, () => channelHelper(log)));
      const positions = reports.filter((r) => r.type === "positions");
      expect(positions).toHaveLength(reference.ticks + 1);
      // The helpers computed all ticks but the probes that ran alone.
      expect(log.sent / 3).toBeGreaterThan(0.9 * reference.ticks);
      const quality = (nodes: typeof driver.nodes) =>
        layoutQuality(nodes, input.linkSource, input.linkTarget, prepared.anchorX, prepared.anchorY);
      const want = quality(reference.layout.nodes);
      const got = quality(driver.nodes);
      expect(Math.abs(got.overlaps - want.overlaps)).toBeLessThanOrEqual(Math.max(2, want.overlaps * 0.1));
      expect(Math.abs(got.meanLinkLength / want.meanLinkLength - 1)).toBeLessThan(0.01);
      expect(Math.abs(got.meanAnchorDistance / want.meanAnchorDistance - 1)).toBeLessThan(0.01);
    },
    180_000,
  );

  it("ticks alone while the helpers are slower, trying them again now and then, with the same layout", async () => {
    const input = () => layoutInputOf(generateGraph(300));
    const alone = await settleDriver(input(), null);
    const log = { sent: 0 };
    const slow = await settleDriver(input(), pool(1, () => channelHelper(log, 25)), true);
    const ticks = alone.reports.filter((r) => r.type === "positions").length - 1 + 30;
    // The first two ticks, then at most one in 32, go to the helpers.
    expect(log.sent).toBeGreaterThan(2);
    expect(log.sent).toBeLessThanOrEqual(Math.ceil(ticks / 32) + 2);
    expect(slow.driver.nodes.map((d) => [d.x, d.y])).toEqual(alone.driver.nodes.map((d) => [d.x, d.y]));
  });

  it("keeps to one thread when the helpers fail, with the same layout", async () => {
    const input = () => layoutInputOf(generateGraph(300));
    const alone = await settleDriver(input(), null);
    const broken = await settleDriver(input(), pool(2, failingHelper));
    expect(broken.driver.nodes.map((d) => [d.x, d.y])).toEqual(alone.driver.nodes.map((d) => [d.x, d.y]));
  });

  it("applies requests that arrive during a tick after it, and drops a tick a new start replaced", async () => {
    const p = pool(2);
    const reports: LayoutReport[] = [];
    let frames: (() => void)[] = [];
    const driver = new LayoutDriver({
      report: (m) => reports.push(m),
      frame: (cb) => {
        frames.push(cb);
        return () => (frames = frames.filter((f) => f !== cb));
      },
      helpers: () => p,
    });
    driver.start(1, layoutInputOf(generateGraph(200)), false);
    expect(frames).toHaveLength(1);
    frames.pop()!();
    // The tick waits for the helpers; a pin sent now lands after it.
    driver.setPin(5, 1234, -99);
    await new Promise((r) => setTimeout(r, 50));
    expect(driver.nodes[5]).toMatchObject({ x: 1234, y: -99, fx: 1234, fy: -99 });
    expect(frames).toHaveLength(1);

    frames.pop()!();
    driver.start(2, layoutInputOf(generateGraph(150)), false);
    await new Promise((r) => setTimeout(r, 50));
    const late = reports.filter((r) => r.gen === 1 && r.type === "positions");
    expect(late).toHaveLength(2);
    expect(reports.filter((r) => r.gen === 2).map((r) => r.type)).toEqual(["meta", "positions", "ready"]);
    expect(driver.nodes).toHaveLength(150);
    driver.dispose();
  });
});

describe("worker endpoint with helpers", () => {
  it("starts helpers for large layouts only and stops them on dispose", () => {
    const log = { terminated: 0 };
    let spawned = 0;
    const handle = createWorkerEndpoint(
      () => {},
      { setTimeout: () => 0, clearTimeout: () => {}, now: () => 0 },
      { spawn: () => (spawned++, channelHelper(log)), count: 3, minNodes: 100 },
    );
    handle({ type: "start", gen: 1, input: layoutInputOf(generateGraph(40)), isFresh: false });
    expect(spawned).toBe(0);
    handle({ type: "start", gen: 2, input: layoutInputOf(generateGraph(150)), isFresh: false });
    handle({ type: "start", gen: 3, input: layoutInputOf(generateGraph(160)), isFresh: false });
    expect(spawned).toBe(3);
    handle({ type: "dispose" });
    expect(log.terminated).toBe(3);
  });

  it("paces frames 16 ms from the start of the last one", () => {
    // Every reading of the clock is 3 ms later, so a tick takes time.
    let clock = 0;
    const scheduled: { wait: number; at: number }[] = [];
    let due: () => void = () => {};
    const handle = createWorkerEndpoint(
      () => {},
      {
        setTimeout: (cb, ms) => {
          scheduled.push({ wait: ms, at: clock });
          due = cb;
          return 1;
        },
        clearTimeout: () => {},
        now: () => (clock += 3),
      },
    );
    handle({ type: "start", gen: 1, input: layoutInputOf(generateGraph(30)), isFresh: false });
    expect(scheduled[0].wait).toBe(0);
    clock = 100;
    due();
    // The frame began at the first reading after it fired (103).
    expect(scheduled[1].wait).toBe(103 + LAYOUT.frameMs - scheduled[1].at);
    expect(scheduled[1].wait).toBeGreaterThanOrEqual(0);
    expect(scheduled[1].wait).toBeLessThan(LAYOUT.frameMs);
    handle({ type: "dispose" });
  });
});
