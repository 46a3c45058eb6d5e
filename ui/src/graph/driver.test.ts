import { describe, expect, it } from "vitest";
import { generateGraph } from "./bench/generate";
import { layoutInputOf } from "./bench/layoutInput";
import { layoutQuality } from "./bench/layoutQuality";
import { LayoutDriver, TickWays, type DriverHost, type TickWay } from "./driver";
import type { LayoutReport } from "./layoutTypes";
import { prepareLayout } from "./prepare";
import { warmupTicks } from "./simulation";

/** A host whose frames and chunks run only when the test says so. */
function manualHost(options: { chunked?: boolean } = {}) {
  const reports: LayoutReport[] = [];
  let frames: (() => void)[] = [];
  let chunks: (() => void)[] = [];
  const host: DriverHost = {
    report: (m) => reports.push(m),
    frame: (cb) => {
      frames.push(cb);
      return () => (frames = frames.filter((f) => f !== cb));
    },
    timing: true,
  };
  if (options.chunked) {
    host.chunk = (cb) => {
      chunks.push(cb);
      return () => (chunks = chunks.filter((f) => f !== cb));
    };
  }
  return {
    host,
    reports,
    pendingFrames: () => frames.length,
    pendingChunks: () => chunks.length,
    runFrame() {
      const run = frames;
      frames = [];
      run.forEach((f) => f());
    },
    runChunk() {
      const run = chunks;
      chunks = [];
      run.forEach((f) => f());
    },
    settle(max = 5000) {
      let n = 0;
      while (frames.length > 0 && n < max) {
        this.runFrame();
        n++;
      }
      return n;
    },
  };
}

const graph = generateGraph(120);

describe("layout driver", () => {
  it("sends meta, positions and ready for a fresh start, then settles", () => {
    const h = manualHost();
    const driver = new LayoutDriver(h.host);
    driver.start(3, layoutInputOf(graph), true);
    expect(h.reports.map((r) => r.type)).toEqual(["meta", "positions", "ready"]);
    const meta = h.reports[0] as Extract<LayoutReport, { type: "meta" }>;
    expect(meta.gen).toBe(3);
    expect(meta.community).toHaveLength(120);
    const first = h.reports[1] as Extract<LayoutReport, { type: "positions" }>;
    expect(first.alpha).toBe(0.45);
    expect(first.positions).toHaveLength(240);
    expect(first.timing).toEqual({ physicsMs: expect.any(Number), collideMs: expect.any(Number) });
    const ticks = h.settle();
    const last = h.reports[h.reports.length - 1];
    expect(last).toEqual({ type: "settled", gen: 3 });
    expect(driver.phase).toBe("settled");
    // From 0.45 down by 2.25 % per tick to below 0.001.
    expect(ticks).toBe(Math.ceil(Math.log(0.001 / 0.45) / Math.log(1 - 0.0225)));
    expect(h.reports.filter((r) => r.type === "positions")).toHaveLength(ticks + 1);
  });

  it("cools faster with reduced motion", () => {
    const h = manualHost();
    new LayoutDriver(h.host).start(1, layoutInputOf(graph, { reducedMotion: true }), true);
    expect(h.settle()).toBe(Math.ceil(Math.log(0.001 / 0.45) / Math.log(1 - 0.035)));
  });

  it("starts an update at alpha 0.3 without warm-up", () => {
    const h = manualHost();
    const input = layoutInputOf(graph, { keepPositions: true });
    new LayoutDriver(h.host).start(2, input, false);
    const first = h.reports[1] as Extract<LayoutReport, { type: "positions" }>;
    expect(first.alpha).toBe(0.3);
    // Kept positions are sent back unchanged before any tick.
    expect(first.positions[0]).toBeCloseTo(graph.nodes[0].x, 2);
    expect(first.positions[1]).toBeCloseTo(graph.nodes[0].y, 2);
  });

  it.each([
    [1, 10],
    [40, 10],
    [100, 25],
    [1000, 60],
  ])("warms %i memos up for %i ticks", (n, ticks) => {
    expect(warmupTicks(n)).toBe(ticks);
  });

  it("warms up in chunks of four ticks in the window", () => {
    const h = manualHost({ chunked: true });
    const driver = new LayoutDriver(h.host);
    driver.start(1, layoutInputOf(graph), true);
    expect(h.reports.map((r) => r.type)).toEqual(["meta"]);
    expect(driver.phase).toBe("warming");
    let chunks = 0;
    while (h.pendingChunks() > 0) {
      h.runChunk();
      chunks++;
    }
    expect(chunks).toBe(Math.ceil(warmupTicks(120) / 4));
    expect(h.reports.map((r) => r.type)).toEqual(["meta", "positions", "ready"]);
    expect(h.pendingFrames()).toBe(1);
  });

  it("cancels a pending warm-up and frame when a new start arrives", () => {
    const h = manualHost({ chunked: true });
    const driver = new LayoutDriver(h.host);
    driver.start(1, layoutInputOf(graph), true);
    h.runChunk();
    driver.start(2, layoutInputOf(graph, { keepPositions: true }), false);
    expect(h.pendingChunks()).toBe(0);
    h.settle();
    expect(h.reports.filter((r) => r.gen === 1).map((r) => r.type)).toEqual(["meta"]);
    expect(h.reports.filter((r) => r.gen === 2).at(-1)?.type).toBe("settled");
  });

  it("pins, unpins and takes whole states", () => {
    const h = manualHost();
    const driver = new LayoutDriver(h.host);
    driver.start(1, layoutInputOf(graph), true);
    driver.setPin(5, 1000, -1000);
    h.runFrame();
    expect(driver.nodes[5]).toMatchObject({ x: 1000, y: -1000, fx: 1000, fy: -1000 });
    driver.unpin(5);
    h.runFrame();
    expect(driver.nodes[5].fx).toBeNull();
    expect(driver.nodes[5].x).not.toBe(1000);
    const state = new Float32Array(6 * 120).fill(Number.NaN);
    for (let i = 0; i < 120; i++) state.set([i, 2 * i, 0, 0, Number.NaN, Number.NaN], 6 * i);
    state.set([7, 8, 0, 0, 7, 8], 6 * 9);
    driver.setPositions(state);
    expect(driver.nodes[3]).toMatchObject({ x: 3, y: 6, vx: 0, vy: 0, fx: null, fy: null });
    expect(driver.nodes[9]).toMatchObject({ x: 7, y: 8, fx: 7, fy: 8 });
  });

  it("restarts a settled loop on drag and reheat, and holds alpha up while dragging", () => {
    const h = manualHost();
    const driver = new LayoutDriver(h.host);
    driver.start(1, layoutInputOf(graph), true);
    h.settle();
    expect(h.pendingFrames()).toBe(0);
    driver.setPin(0, 0, 0);
    expect(h.pendingFrames()).toBe(0);
    driver.beginDrag();
    expect(driver.phase).toBe("settling");
    for (let i = 0; i < 400; i++) h.runFrame();
    expect(driver.alpha).toBeGreaterThan(0.04);
    expect(h.pendingFrames()).toBe(1);
    driver.endDrag();
    h.settle();
    expect(driver.phase).toBe("settled");
    driver.reheat(0.3);
    expect(driver.alpha).toBe(0.3);
    expect(h.pendingFrames()).toBe(1);
  });

  it("separates the pills once the layout has cooled", () => {
    const h = manualHost();
    const driver = new LayoutDriver(h.host);
    driver.start(1, layoutInputOf(generateGraph(60)), true);
    h.settle();
    const nodes = driver.nodes;
    let overlaps = 0;
    for (let i = 0; i < nodes.length; i++) {
      for (let j = i + 1; j < nodes.length; j++) {
        const ox = (nodes[i].width + nodes[j].width) / 2 - Math.abs(nodes[i].x - nodes[j].x);
        const oy = 28 - Math.abs(nodes[i].y - nodes[j].y);
        if (ox > 1 && oy > 1) overlaps++;
      }
    }
    expect(overlaps).toBe(0);
  });

  // Figures of the settled layout given by the collider the engine had before its collision
  // was reordered for speed (kept in test-support/graph/reference/gridCollider.ts; the layout benchmark prints both).
  // Pairs are now handled in another order, so the figures may move: by at most a tenth more
  // overlapping pairs and 2 % on the mean lengths.
  it.each([
    [1000, 28, 348.5, 216.6],
    [5000, 526, 728.1, 335.9],
  ])("settles %i memos into the layout the engine has always given", (n, overlaps, linkLength, anchor) => {
    const g = generateGraph(n);
    const input = layoutInputOf(g);
    const prepared = prepareLayout(layoutInputOf(g));
    const h = manualHost();
    const driver = new LayoutDriver(h.host);
    driver.start(1, input, true);
    expect(h.settle()).toBe(269);
    const q = layoutQuality(driver.nodes, input.linkSource, input.linkTarget, prepared.anchorX, prepared.anchorY);
    expect(q.overlaps).toBeLessThanOrEqual(Math.ceil(overlaps * 1.1));
    expect(Math.abs(q.meanLinkLength / linkLength - 1)).toBeLessThan(0.02);
    expect(Math.abs(q.meanAnchorDistance / anchor - 1)).toBeLessThan(0.02);
  }, 120_000);

  it("stops everything on dispose", () => {
    const h = manualHost();
    const driver = new LayoutDriver(h.host);
    driver.start(1, layoutInputOf(graph), true);
    driver.dispose();
    expect(h.pendingFrames()).toBe(0);
    expect(driver.nodes).toEqual([]);
    driver.setPin(0, 1, 1);
    driver.reheat(1);
    expect(h.pendingFrames()).toBe(0);
  });
});

describe("choice of way per tick", () => {
  /**
   * Runs `ticks` ticks on a fake clock, each costing what `cost` says for its way and run (the
   * first helped tick also carries a 500 ms start-up); answers the probes as run and way's
   * initial, and the way of the last tick.
   */
  function probes(ticks: number, cost: (way: TickWay, run: number) => number) {
    let clock = 0;
    const ways = new TickWays(() => clock);
    const found: string[] = [];
    let last: TickWay = "helped";
    for (let k = 0; k < ticks; k++) {
      const tick = ways.begin();
      clock += cost(tick.way, tick.run) + (tick.way === "helped" && tick.run === 1 ? 500 : 0);
      ways.end(tick);
      if (tick.probe) found.push(`${tick.run}${tick.way[0]}`);
      last = tick.way;
    }
    return { found: found.join(" "), last };
  }

  it.each([
    // Alone 4x slower: the gap doubles from 32 to at most 128.
    ["spreads the probes of a far slower way", () => (way: TickWay) => (way === "alone" ? 40 : 10), "3a 32a 96a 224a 352a 480a 608a", "helped"],
    // Within 1.5x of each other: one probe in 32 throughout.
    ["keeps probing every 32 ticks while both ways are close", () => (way: TickWay) => (way === "alone" ? 14 : 10), "3a 32a 64a 96a 128a 160a 192a 224a 256a 288a", "helped"],
    // The helpers slow down at tick 300: alone takes over by tick 303, the helpers are tried again
    // within 32 ticks and, still far slower, ever more seldom.
    [
      "probes within 32 ticks after the faster way changes by itself",
      () => (way: TickWay, run: number) => (way === "alone" ? 40 : run > 300 ? 100 : 10),
      "3a 32a 96a 224a 335h 399h 527h",
      "alone",
    ],
    // From tick 200 alone is the faster: the probe at 224 finds it, and the probes of the helpers,
    // now far slower, spread again from 32 ticks.
    [
      "probes within 32 ticks after a probe finds the other way faster",
      () => (way: TickWay, run: number) => (way === "helped" ? 10 : run >= 200 ? 4 : 40),
      "3a 32a 96a 224a 256h 320h 448h",
      "alone",
    ],
  ])("%s", (_, cost, want, last) => {
    const ticks = Number(want.split(" ").at(-1)!.slice(0, -1)) + 20;
    expect(probes(ticks, cost())).toEqual({ found: want, last });
  });
});
