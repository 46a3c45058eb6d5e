// Geometry of the logo mark: four overlapping triangles, and every region where some of them
// overlap, each drawn as its own filled polygon so a scheme can colour it.

export type Point = readonly [number, number];

export const MARK_VIEW_BOX = "103.2 81.0 817.6 862.0";
/** Width over height of the drawing. */
export const MARK_ASPECT = 0.9485;

export const MARK_TRIANGLES: readonly (readonly Point[])[] = [
  [
    [462.8, 81.0],
    [792.4, 691.1],
    [175.3, 589.1],
  ],
  [
    [482.5, 187.5],
    [771.1, 769.2],
    [201.1, 764.3],
  ],
  [
    [887.3, 138.7],
    [683.1, 943.0],
    [103.2, 494.0],
  ],
  [
    [473.5, 212.4],
    [920.8, 655.8],
    [355.6, 881.2],
  ],
];

/** Region keys in painting order: each overlap is drawn over the regions it lies in. */
export const MARK_REGION_KEYS = [
  "0", "1", "2", "3",
  "01", "02", "03", "12", "13", "23",
  "012", "013", "023", "123",
  "0123",
] as const;

export type MarkRegionKey = (typeof MARK_REGION_KEYS)[number];

export function signedArea(poly: readonly Point[]): number {
  let sum = 0;
  for (let i = 0; i < poly.length; i++) {
    const [x1, y1] = poly[i];
    const [x2, y2] = poly[(i + 1) % poly.length];
    sum += x1 * y2 - x2 * y1;
  }
  return sum / 2;
}

function counterClockwise(poly: readonly Point[]): readonly Point[] {
  return signedArea(poly) < 0 ? [...poly].reverse() : poly;
}

function cross(a: Point, b: Point, p: Point): number {
  return (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]);
}

/** The part of `subject` inside the convex polygon `clip` (Sutherland–Hodgman). */
export function clipConvex(subject: readonly Point[], clip: readonly Point[]): Point[] {
  const c = counterClockwise(clip);
  let output: Point[] = [...subject];
  for (let i = 0; i < c.length && output.length > 0; i++) {
    const a = c[i];
    const b = c[(i + 1) % c.length];
    const input = output;
    output = [];
    for (let j = 0; j < input.length; j++) {
      const p = input[j];
      const q = input[(j + 1) % input.length];
      const pIn = cross(a, b, p) >= 0;
      const qIn = cross(a, b, q) >= 0;
      if (pIn) output.push(p);
      if (pIn !== qIn) {
        const dp = cross(a, b, p);
        const dq = cross(a, b, q);
        const t = dp / (dp - dq);
        output.push([p[0] + (q[0] - p[0]) * t, p[1] + (q[1] - p[1]) * t]);
      }
    }
  }
  return output;
}

/** The polygon of a region: the intersection of the triangles its key names. */
export function regionPolygon(key: MarkRegionKey): Point[] {
  const indices = [...key].map(Number);
  let poly: Point[] = [...MARK_TRIANGLES[indices[0]]];
  for (const i of indices.slice(1)) poly = clipConvex(poly, MARK_TRIANGLES[i]);
  return poly;
}

/** SVG `points` text of a polygon, one decimal. */
export function pointsText(poly: readonly Point[]): string {
  return poly.map(([x, y]) => `${x.toFixed(1)},${y.toFixed(1)}`).join(" ");
}

export const MARK_REGIONS: readonly { key: MarkRegionKey; points: string }[] = MARK_REGION_KEYS.map((key) => ({
  key,
  points: pointsText(regionPolygon(key)),
}));

/** Width of the drawing at a given height. */
export function markWidth(size: number): number {
  return Math.round(size * MARK_ASPECT);
}

export const MARK_DEFAULT_COLORS: Record<MarkRegionKey, string> = {
  "0": "#EB9643",
  "1": "#EB9643",
  "2": "#1DC5AE",
  "3": "#2B2C6A",
  "01": "#E96114",
  "02": "#1D7F35",
  "03": "#2B1C20",
  "12": "#1D7F35",
  "13": "#2B1C20",
  "23": "#052554",
  "012": "#1D5210",
  "013": "#2A120A",
  "023": "#05181A",
  "123": "#05181A",
  "0123": "#051008",
};

/** The page icon: the same drawing in the default colours. */
export function markSvgText(): string {
  const shapes = MARK_REGIONS.map(
    (r) => `<polygon points="${r.points}" fill="${MARK_DEFAULT_COLORS[r.key]}"/>`,
  ).join("");
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="${MARK_VIEW_BOX}">${shapes}</svg>\n`;
}

/** Delay of a region's entrance in the forming loop, in seconds. */
export function formingDelay(key: MarkRegionKey): number {
  const index = MARK_REGION_KEYS.indexOf(key);
  if (key.length === 1) return index * 0.2;
  if (key.length === 2) return 0.82 + (index - 4) * 0.12;
  if (key.length === 3) return 1.64 + (index - 10) * 0.12;
  return 2.22;
}
