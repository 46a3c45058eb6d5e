import { describe, expect, it } from "vitest";
import {
  BandedCollision,
  GroupCollider,
  PillCollider,
  collisionStrength,
  pillCollisionForce,
  sweepBands,
  type CollisionBody,
} from "./pillCollision";
import { mulberry32 } from "./random";

/**
 * The collision as defined: per iteration, bin into cells of widest / 2 + padding; for each i in
 * index order take every j > i of the cells within reach, in ascending j; positions move at once.
 */
function collideNaive(nodes: CollisionBody[], strength: number, padding: number, iterations: number): void {
  const widest = Math.max(...nodes.map((n) => n.width));
  const cell = Math.max(1, widest / 2 + padding);
  const reachX = Math.ceil((2 * (widest / 2 + padding)) / cell) + 1;
  const reachY = Math.ceil((2 * (14 + padding)) / cell) + 1;
  for (let it = 0; it < iterations; it++) {
    const minX = Math.min(...nodes.map((n) => n.x));
    const minY = Math.min(...nodes.map((n) => n.y));
    const bins = new Map<string, number[]>();
    const at = nodes.map((n) => [Math.floor((n.x - minX) / cell), Math.floor((n.y - minY) / cell)]);
    at.forEach(([cx, cy], i) => {
      const key = `${cx},${cy}`;
      bins.set(key, [...(bins.get(key) ?? []), i]);
    });
    for (let i = 0; i < nodes.length; i++) {
      const [cx, cy] = at[i];
      const js: number[] = [];
      for (let dx = -reachX; dx <= reachX; dx++) {
        for (let dy = -reachY; dy <= reachY; dy++) {
          for (const j of bins.get(`${cx + dx},${cy + dy}`) ?? []) if (j > i) js.push(j);
        }
      }
      js.sort((a, b) => a - b);
      const a = nodes[i];
      for (const j of js) {
        const b = nodes[j];
        const ox = a.width / 2 + padding + b.width / 2 + padding - Math.abs(b.x - a.x);
        const oy = 28 + 2 * padding - Math.abs(b.y - a.y);
        if (ox <= 0 || oy <= 0) continue;
        if (ox < oy) {
          const s = (ox / 2) * strength * (b.x - a.x >= 0 ? 1 : -1);
          a.x -= s;
          b.x += s;
        } else {
          const s = (oy / 2) * strength * (b.y - a.y >= 0 ? 1 : -1);
          a.y -= s;
          b.y += s;
        }
      }
    }
  }
}

function crowd(seed: number, n: number, spread: number): CollisionBody[] {
  const draw = mulberry32(seed);
  return Array.from({ length: n }, () => ({
    x: (draw() - 0.5) * spread,
    y: (draw() - 0.5) * spread * 0.4,
    width: 56 + Math.floor(draw() * 200),
  }));
}

const copy = (nodes: CollisionBody[]) => nodes.map((n) => ({ ...n }));

/** Pairs of padded boxes that still overlap, by more than `slack` on both axes. */
function overlapping(nodes: CollisionBody[], slack = 0): number {
  let count = 0;
  for (let i = 0; i < nodes.length; i++) {
    for (let j = i + 1; j < nodes.length; j++) {
      const a = nodes[i];
      const b = nodes[j];
      const ox = a.width / 2 + b.width / 2 + 12 - Math.abs(a.x - b.x);
      if (ox > slack && 40 - Math.abs(a.y - b.y) > slack) count++;
    }
  }
  return count;
}

describe("pill collision", () => {
  it("scales with the cooling cube and the drag scale", () => {
    expect(collisionStrength(1, 1, 1)).toBe(0);
    expect(collisionStrength(0, 1, 1)).toBe(1);
    expect(collisionStrength(0.5, 1, 0.5)).toBeCloseTo(0.0625, 12);
    expect(collisionStrength(-3, 1, 1)).toBe(1);
  });

  it("separates two memos at the same position along one axis once alpha has dropped", () => {
    const nodes = [
      { x: 0, y: 0, width: 100 },
      { x: 0, y: 0, width: 100 },
    ];
    const force = pillCollisionForce();
    force.initialize(nodes);
    force(1);
    expect(nodes).toEqual([
      { x: 0, y: 0, width: 100 },
      { x: 0, y: 0, width: 100 },
    ]);
    force(0);
    // Vertical overlap 40 is the smaller one: each moves 20, the later one downwards.
    expect(nodes.map((n) => n.x)).toEqual([0, 0]);
    expect(nodes.map((n) => n.y)).toEqual([-20, 20]);
  });

  it("handles every overlapping pair once per iteration, as defined", () => {
    // Pairs far apart from each other: the order pairs are handled in cannot matter.
    const draw = mulberry32(11);
    const nodes: CollisionBody[] = [];
    for (let p = 0; p < 150; p++) {
      const x = (p % 15) * 900;
      const y = Math.floor(p / 15) * 300;
      const w = 56 + Math.floor(draw() * 250);
      nodes.push({ x, y, width: w });
      nodes.push({ x: x + (draw() - 0.5) * (w + 40), y: y + (draw() - 0.5) * 60, width: 56 + Math.floor(draw() * 250) });
    }
    const expected = copy(nodes);
    collideNaive(expected, 0.7, 6, 1);
    new PillCollider().apply(nodes, 0.7, { padding: 6, iterations: 1 });
    for (let i = 0; i < nodes.length; i++) {
      expect(nodes[i].x).toBeCloseTo(expected[i].x, 9);
      expect(nodes[i].y).toBeCloseTo(expected[i].y, 9);
    }
  });

  it.each([
    ["a dense crowd", 1, 300, 1500, 1],
    ["a heavy pile-up", 2, 200, 300, 1],
    ["a loose field", 3, 400, 6000, 0.4],
  ])("separates %s as well as the definition does", (_, seed, n, spread, strength) => {
    const nodes = crowd(seed, n, spread);
    const expected = copy(nodes);
    const before = overlapping(nodes);
    for (let round = 0; round < 5; round++) {
      collideNaive(expected, strength, 6, 3);
      new PillCollider().apply(nodes, strength, { padding: 6, iterations: 3 });
    }
    expect(before).toBeGreaterThan(0);
    expect(overlapping(nodes)).toBeLessThanOrEqual(Math.max(2, 1.15 * overlapping(expected)));
  });

  it("gives a crowd the same result with a far crowd on a sparse grid", () => {
    // Cells of 56 by 40: a crowd 117,600 units away on both axes makes the grid far too large
    // to count cell by cell.
    const near = crowd(5, 60, 400).map((n) => ({ ...n, width: 100 }));
    const far = crowd(6, 60, 400).map((n) => ({ x: n.x + 117_600, y: n.y + 117_600, width: 100 }));
    const alone = copy(near);
    new PillCollider().apply(alone, 1, { padding: 6, iterations: 3 });
    const both = [...copy(near), ...copy(far)];
    new PillCollider().apply(both, 1, { padding: 6, iterations: 3 });
    expect(both.slice(0, 60)).toEqual(alone);
    expect(overlapping(both.slice(60))).toBeLessThan(overlapping(far));
  });

  it("keeps its result when reused for another set of nodes", () => {
    const collider = new PillCollider();
    collider.apply(crowd(8, 500, 2000), 1, { padding: 6, iterations: 3 });
    const nodes = crowd(9, 50, 300);
    const expected = copy(nodes);
    new PillCollider().apply(expected, 1, { padding: 6, iterations: 3 });
    collider.apply(nodes, 1, { padding: 6, iterations: 3 });
    expect(nodes).toEqual(expected);
  });

  it("leaves memos without a position alone", () => {
    const nodes = [
      { x: 0, y: 0, width: 100 },
      { x: Number.NaN, y: 0, width: 100 },
      { x: 0, y: 10, width: 100 },
    ];
    new PillCollider().apply(nodes, 1, { padding: 6, iterations: 1 });
    expect(nodes[1].x).toBeNaN();
    expect(nodes.map((n) => n.y)).toEqual([-15, 0, 25]);
  });

  it("pads the dragged memo further", () => {
    const nodes = [
      { x: 0, y: 0, width: 100 },
      { x: 0, y: 60, width: 100 },
    ];
    // 60 apart vertically: clear of each other with the ordinary padding (40 needed).
    const plain = copy(nodes);
    new PillCollider().apply(plain, 1, { padding: 6, iterations: 1 });
    expect(plain).toEqual(nodes);
    const dragged = copy(nodes);
    new PillCollider().apply(dragged, 1, { padding: 6, iterations: 1, boosted: 0, boostedPadding: 52 });
    // 14 + 52 + 14 + 6 − 60 = 26 of vertical overlap, half each way.
    expect(dragged.map((n) => n.y)).toEqual([-13, 73]);
  });

  it.each([Number.NaN, Number.POSITIVE_INFINITY, -5])("moves a memo of width %s as one of no width", (width) => {
    const nodes = [
      { x: 0, y: 0, width },
      { x: 0, y: 10, width: 100 },
    ];
    new PillCollider().apply(nodes, 1, { padding: 6, iterations: 1 });
    expect(nodes.map((n) => [n.x, n.y])).toEqual([
      [0, -15],
      [0, 25],
    ]);
  });
});

/** Padded boxes that overlap by more than rounding. */
const stillOverlapping = (nodes: CollisionBody[]) => overlapping(nodes, 1e-9);

/** Two memos overlapping, one above the other, every `step` along x. */
function pairsAlong(count: number, step: number, shift = 0): CollisionBody[] {
  const nodes: CollisionBody[] = [];
  for (let p = 0; p < count; p++) {
    nodes.push({ x: p * step, y: 0, width: 100 }, { x: p * step + shift, y: 25, width: 100 });
  }
  return nodes;
}

const BANDS = 16;
const options = { padding: 6, iterations: 3 };

/** One application cut into bands; `handOut` bands are swept by another collider, as a helper would. */
function applyBanded(nodes: CollisionBody[], shifted: boolean, handOut: (bands: number) => [number, number][] = () => []): void {
  const banded = new BandedCollision();
  if (!banded.load(nodes, 1, options, BANDS, shifted)) return;
  const elsewhere = new GroupCollider();
  for (const [from, to] of handOut(banded.bands)) {
    const swept = structuredClone(banded.job(from, to));
    sweepBands(elsewhere, swept);
    banded.take(swept);
  }
  banded.finish(nodes);
}

describe("pill collision in bands", () => {
  // Pairs 300 apart: the 16 edges fall between the pairs and through them; the far crowds leave
  // most bands without a node; pills at multiples of the histogram's step sit exactly on edges.
  const layouts: [string, () => CollisionBody[]][] = [
    ["pairs across band edges", () => pairsAlong(400, 300, 40)],
    ["pills exactly on edges", () => pairsAlong(4097, 300)],
    ["bands with no nodes", () => [...crowd(21, 300, 600), ...crowd(22, 300, 600).map((n) => ({ ...n, x: n.x + 90_000 }))]],
    ["a crowd", () => crowd(23, 3000, 9000)],
  ];

  it.each(layouts)("gives %s the same result whichever thread sweeps which band", (_, layout) => {
    const here = layout();
    applyBanded(here, false);
    applyBanded(here, true);
    for (const handOut of [
      (bands: number) => [[0, bands]] as [number, number][],
      (bands: number) => Array.from({ length: bands }, (_, b) => [b, b + 1] as [number, number]),
      (bands: number) => [[3, Math.min(9, bands)]] as [number, number][],
    ]) {
      const spread = layout();
      applyBanded(spread, false, handOut);
      applyBanded(spread, true, handOut);
      expect(spread).toEqual(here);
    }
  });

  it.each(layouts)("separates %s as well as one sweep of the whole layout does, within two applications", (_, layout) => {
    const banded = layout();
    const whole = layout();
    const before = stillOverlapping(banded);
    applyBanded(banded, false);
    applyBanded(banded, true);
    const collider = new PillCollider();
    collider.apply(whole, 1, options);
    collider.apply(whole, 1, options);
    expect(before).toBeGreaterThan(0);
    expect(banded.every((n) => Number.isFinite(n.x) && Number.isFinite(n.y))).toBe(true);
    expect(stillOverlapping(banded)).toBeLessThanOrEqual(Math.max(2, 1.15 * stillOverlapping(whole)));
  });

  // Two bands: ten memos left of x = −1000 and ten right of 1000, clear of each other, and a pair
  // in the middle. With the ends at ±1024 the histogram's steps are 0.5 wide, and the edge lies
  // right of the 11th memo from the left.
  it.each([
    ["a pair across the edge", -10, 10, false],
    ["a memo exactly on the edge", -0.5, 0, false],
    ["a pair inside the middle band of shifted edges", -10, 10, true],
  ])("separates %s in one application", (_, left, right, shifted) => {
    const side = (x: number) => Array.from({ length: 10 }, (_, k) => ({ x, y: k * 100, width: 100 }));
    const nodes = [...side(-1024), { x: left as number, y: 0, width: 100 }, { x: right as number, y: 10, width: 100 }, ...side(1024)];
    const banded = new BandedCollision();
    banded.load(nodes, 1, options, 2, shifted as boolean);
    banded.finish(nodes);
    expect(stillOverlapping(nodes)).toBe(0);
    expect(nodes[10].y).toBeLessThan(0);
    expect(nodes[11].y).toBeGreaterThan(10);
    expect(nodes.filter((_, i) => i < 10 || i > 11)).toEqual([...side(-1024), ...side(1024)]);
  });

  it("leaves a single memo where it is", () => {
    const nodes = [{ x: 5, y: 7, width: 100 }];
    const banded = new BandedCollision();
    expect(banded.load(nodes, 1, options, BANDS, true)).toBe(false);
    banded.finish(nodes);
    expect(nodes).toEqual([{ x: 5, y: 7, width: 100 }]);
  });
});
