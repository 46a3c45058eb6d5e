import { describe, expect, it } from "vitest";
import { PACK_GAP, PACK_SPIRAL_POINTS, keepsGap, packGroups, spiralPoints, type PackGroup } from "./packing";
import { mulberry32 } from "./random";

/** The packing exactly as defined: every spiral point against every placed group. */
function packNaive(groups: readonly PackGroup[]): Float64Array {
  const pos = new Float64Array(2 * groups.length);
  const pts = spiralPoints();
  for (let g = 1; g < groups.length; g++) {
    const r = groups[g].radius;
    let placed = false;
    for (let s = 1; s <= PACK_SPIRAL_POINTS && !placed; s++) {
      let ok = true;
      for (let h = 0; h < g && ok; h++) ok = keepsGap(pts[2 * s], pts[2 * s + 1], r, pos[2 * h], pos[2 * h + 1], groups[h].radius);
      if (ok) {
        pos[2 * g] = pts[2 * s];
        pos[2 * g + 1] = pts[2 * s + 1];
        placed = true;
      }
    }
    if (!placed) {
      pos[2 * g] = pos[2 * (g - 1)] + groups[g - 1].radius + r + PACK_GAP;
      pos[2 * g + 1] = pos[2 * (g - 1) + 1];
    }
  }
  let total = 0;
  let sx = 0;
  let sy = 0;
  groups.forEach((g, i) => {
    total += g.size;
    sx += g.size * pos[2 * i];
    sy += g.size * pos[2 * i + 1];
  });
  for (let i = 0; i < groups.length; i++) {
    pos[2 * i] -= sx / total;
    pos[2 * i + 1] -= sy / total;
  }
  return pos;
}

function randomGroups(seed: number, n: number): PackGroup[] {
  const draw = mulberry32(seed);
  const groups: PackGroup[] = [];
  for (let i = 0; i < n; i++) {
    // Mostly small groups of a few repeated sizes, some large ones: the shapes a memo graph gives.
    const kind = draw();
    const size = kind < 0.1 ? 20 + Math.floor(draw() * 200) : 1 + Math.floor(draw() * 4);
    groups.push({ radius: 48 * Math.sqrt(size) + (kind > 0.95 ? draw() * 300 : 0), size });
  }
  return groups.sort((a, b) => b.size - a.size);
}

describe("group packing", () => {
  it.each([
    [1, 40],
    [2, 120],
    [3, 250],
  ])("matches the definition (seed %i, %i groups)", (seed, n) => {
    const groups = randomGroups(seed, n);
    expect(Array.from(packGroups(groups))).toEqual(Array.from(packNaive(groups)));
  });

  it("matches the definition for many equal small groups", () => {
    const groups = Array.from({ length: 300 }, () => ({ radius: 48 * Math.SQRT2, size: 2 }));
    expect(Array.from(packGroups(groups))).toEqual(Array.from(packNaive(groups)));
  });

  it("puts a group that fits on no spiral point right of the previous one", () => {
    const groups = [
      { radius: 7000, size: 10 },
      { radius: 7000, size: 10 },
      { radius: 50, size: 1 },
    ];
    const pos = packGroups(groups);
    expect(Array.from(pos)).toEqual(Array.from(packNaive(groups)));
    expect(pos[2] - pos[0]).toBeCloseTo(7000 + 7000 + PACK_GAP, 6);
    expect(pos[3]).toBeCloseTo(pos[1], 9);
  });

  it("keeps every gap and centres on the size-weighted centroid", () => {
    const groups = randomGroups(7, 200);
    const pos = packGroups(groups);
    let sx = 0;
    let sy = 0;
    let total = 0;
    groups.forEach((g, i) => {
      sx += g.size * pos[2 * i];
      sy += g.size * pos[2 * i + 1];
      total += g.size;
    });
    expect(Math.abs(sx / total)).toBeLessThan(1e-6);
    expect(Math.abs(sy / total)).toBeLessThan(1e-6);
    for (let a = 0; a < groups.length; a++) {
      for (let b = a + 1; b < groups.length; b++) {
        const d = Math.hypot(pos[2 * a] - pos[2 * b], pos[2 * a + 1] - pos[2 * b + 1]);
        expect(d).toBeGreaterThanOrEqual(groups[a].radius + groups[b].radius + PACK_GAP - 1e-6);
      }
    }
  });
});
