/** Seeded 32-bit generator; the layout and the benchmark data must be reproducible. */
export type Random = () => number;

export function mulberry32(seed: number): Random {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let z = Math.imul(s ^ (s >>> 15), s | 1);
    z = (z + Math.imul(z ^ (z >>> 7), z | 61)) ^ z;
    return ((z ^ (z >>> 14)) >>> 0) / 4294967296;
  };
}

/** Seed of the community detection. */
export const LOUVAIN_SEED = 2654435769;

export const GOLDEN_ANGLE = 2.399963229728653;
