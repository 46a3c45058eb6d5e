import { forceManyBody, forceSimulation } from "d3-force";
import { describe, expect, it } from "vitest";
import { BodyTree, manyBodyForce } from "./manyBody";
import { mulberry32 } from "./random";

interface P {
  x: number;
  y: number;
  vx: number;
  vy: number;
}

function field(seed: number, n: number, spread: number): P[] {
  const draw = mulberry32(seed);
  return Array.from({ length: n }, () => ({ x: (draw() - 0.5) * spread, y: (draw() - 0.5) * spread, vx: 0, vy: 0 }));
}

function platform(nodes: P[], alpha: number): P[] {
  const copy = nodes.map((n) => ({ ...n }));
  const f = forceManyBody<P>().strength(-220).distanceMax(500);
  forceSimulation(copy).stop().force("charge", f);
  f(alpha);
  return copy;
}

function ours(nodes: P[], alpha: number): P[] {
  const copy = nodes.map((n) => ({ ...n }));
  const f = manyBodyForce(-220, 500);
  f.initialize(copy, mulberry32(9));
  f(alpha);
  return copy;
}

/** The sum the approximations aim at: every pair within reach. */
function exact(nodes: P[], alpha: number): { vx: number; vy: number }[] {
  return nodes.map((a) => {
    let vx = 0;
    let vy = 0;
    for (const b of nodes) {
      if (a === b) continue;
      const x = b.x - a.x;
      const y = b.y - a.y;
      let l = x * x + y * y;
      if (l >= 500 * 500) continue;
      if (l < 1) l = Math.sqrt(l);
      vx += (x * -220 * alpha) / l;
      vy += (y * -220 * alpha) / l;
    }
    return { vx, vy };
  });
}

function relativeError(got: P[], want: { vx: number; vy: number }[]): number {
  let err = 0;
  let scale = 0;
  for (let i = 0; i < got.length; i++) {
    err += Math.hypot(got[i].vx - want[i].vx, got[i].vy - want[i].vy);
    scale += Math.hypot(want[i].vx, want[i].vy);
  }
  return err / scale;
}

describe("many-body force", () => {
  it.each([
    ["a sparse field", 1, 400, 8000],
    ["a dense cluster", 2, 600, 1200],
    ["a field wider than the reach", 3, 300, 20000],
  ])("approximates the pairwise sum as closely as the platform force on %s", (_, seed, n, spread) => {
    const nodes = field(seed, n, spread);
    const want = exact(nodes, 0.5);
    const platformError = relativeError(platform(nodes, 0.5), want);
    const ourError = relativeError(ours(nodes, 0.5), want);
    expect(ourError).toBeLessThan(platformError * 1.1 + 0.005);
  });

  it("is exact for two nodes within reach and ignores nodes beyond it", () => {
    const nodes = [
      { x: 0, y: 0, vx: 0, vy: 0 },
      { x: 30, y: 40, vx: 0, vy: 0 },
      { x: 2000, y: 0, vx: 0, vy: 0 },
    ];
    const got = ours(nodes, 1);
    // Repulsion −220 · alpha / distance² along the offset: 220 / 2500 · (30, 40).
    expect(got[0].vx).toBeCloseTo(-220 * (30 / 2500), 9);
    expect(got[0].vy).toBeCloseTo(-220 * (40 / 2500), 9);
    expect(got[2]).toMatchObject({ vx: 0, vy: 0 });
  });

  it("separates coincident nodes with tiny random offsets", () => {
    const got = ours(
      [
        { x: 5, y: 5, vx: 0, vy: 0 },
        { x: 5, y: 5, vx: 0, vy: 0 },
      ],
      1,
    );
    expect(Number.isFinite(got[0].vx) && Number.isFinite(got[0].vy)).toBe(true);
    expect(Math.hypot(got[0].vx, got[0].vy)).toBeGreaterThan(0);
  });
});

describe("many-body tree of a stretch of nodes", () => {
  /** Clusters far beyond the reach, with coincident nodes: cells far from a stretch stay whole. */
  function clusters(seed: number): P[] {
    const draw = mulberry32(seed);
    const nodes = Array.from({ length: 3000 }, (_, i) => ({
      x: (i % 6) * 1400 + (draw() - 0.5) * 900,
      y: Math.floor(i / 500) * 1100 + (draw() - 0.5) * 700,
      vx: 0,
      vy: 0,
    }));
    nodes.push({ ...nodes[10] }, { ...nodes[10] }, { ...nodes[2500] });
    return nodes;
  }
  const coords = (nodes: P[]) => [Float64Array.from(nodes, (d) => d.x), Float64Array.from(nodes, (d) => d.y)];

  it.each([
    ["the first nodes", 0, 500],
    ["a middle stretch", 1200, 1700],
    ["the last nodes", 2600, 3003],
    ["one node", 1500, 1501],
  ])("gives %s the whole tree's forces to the bit, from a tree built for another stretch", (_, from, to) => {
    const nodes = clusters(4);
    const [x, y] = coords(nodes);
    const whole = new BodyTree();
    whole.build(x, y, x.length, -220);
    const wx = new Float64Array(x.length);
    const wy = new Float64Array(x.length);
    whole.walk(0, whole.count, -220, 500, 0.4, 7, wx, wy);

    // A tree whose last build was of other positions and another stretch starts from that order.
    const part = new BodyTree();
    const [sx, sy] = coords(clusters(5));
    part.build(sx, sy, sx.length, -220, 2000, 2400, 500);
    part.build(x, y, x.length, -220, from, to, 500);
    expect(part.size).toBeLessThan(whole.size);
    const px = new Float64Array(x.length).fill(Number.NaN);
    const py = new Float64Array(x.length).fill(Number.NaN);
    part.walk(from, to, -220, 500, 0.4, 7, px, py);
    const walked = Array.from(part.order.subarray(from, to)).sort((a, b) => a - b);
    expect(walked).toEqual(Array.from(whole.order.subarray(from, to)).sort((a, b) => a - b));
    for (const i of walked) {
      expect(px[i]).toBe(wx[i]);
      expect(py[i]).toBe(wy[i]);
    }
  });
});
