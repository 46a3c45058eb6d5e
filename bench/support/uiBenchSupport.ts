// Helpers the interface's benchmark bodies share.

import { normalizeVector } from "../../ui/src/services/nodeEmbedding.service";

/** A deterministic pseudo-random unit vector. */
export function unitVector(seed: number, dims: number): Float32Array {
  let x = (seed * 2654435761) >>> 0 || 1;
  const v = new Float32Array(dims);
  for (let i = 0; i < dims; i++) {
    x ^= x << 13;
    x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5;
    x >>>= 0;
    v[i] = x / 0xffffffff - 0.5;
  }
  return normalizeVector(v);
}
