// Pill geometry shared by the renderer, the layout input and the benchmark.

export const PILL_HEIGHT = 28;
export const PILL_HALF_HEIGHT = PILL_HEIGHT / 2;
export const PILL_CORNER_RADIUS = 14;
export const DOT_RADIUS = 4.5;
export const DOT_STROKE = 1.4;
export const FIRST_DOT_OFFSET = 15;
export const CHAR_WIDTH = 6.2;
export const LONGEST_LABEL = 38;
export const MIN_PILL_WIDTH = 56;

export function dotSpacing(tagCount: number): number {
  if (tagCount <= 1) return 0;
  return Math.min(11, Math.max(3.6, 34 / (tagCount - 1)));
}

export function dotSpan(tagCount: number): number {
  return tagCount > 1 ? (tagCount - 1) * dotSpacing(tagCount) : 0;
}

/** Distance of the label's left end from the pill's left edge. */
export function labelStart(tagCount: number): number {
  return tagCount <= 0 ? 14 : FIRST_DOT_OFFSET + dotSpan(tagCount) + DOT_RADIUS + 9;
}

/** Counted in code points so a name is never cut inside a surrogate pair. */
export function shortenLabel(name: string): string {
  const chars = Array.from(name);
  if (chars.length <= LONGEST_LABEL) return name;
  return chars.slice(0, LONGEST_LABEL - 1).join("") + "…";
}

export function labelLength(label: string): number {
  return Array.from(label).length;
}

export function pillWidth(name: string, tagCount: number): number {
  const label = shortenLabel(name);
  return Math.max(MIN_PILL_WIDTH, labelStart(tagCount) + CHAR_WIDTH * labelLength(label) + 14);
}
