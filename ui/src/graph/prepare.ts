// Preparation of a layout start: anchors, seeded positions, per-link distance and strength.

import { communityLayout } from "./communityLayout";
import { LAYOUT, STATE_STRIDE, type LayoutInput, type PreparedLayout } from "./layoutTypes";
import { GOLDEN_ANGLE } from "./random";
import { ringLayout } from "./ringLayout";

export function linkDistance(degreeA: number, degreeB: number): number {
  return 40 + 6 * Math.sqrt(Math.max(degreeA || 1, degreeB || 1));
}

export function linkStrength(degreeA: number, degreeB: number, crossesCommunities: boolean): number {
  const s = 1 / Math.max(1, 0.5 * Math.max(degreeA || 1, degreeB || 1));
  return crossesCommunities ? s * 0.04 : s;
}

export function focusIndex(input: LayoutInput): number {
  if (!input.isFocusLayout || input.focusNodeId == null) return -1;
  return input.ids.indexOf(input.focusNodeId);
}

export function prepareLayout(input: LayoutInput): PreparedLayout {
  const n = input.count;
  const focus = focusIndex(input);
  const isFocus = focus >= 0;
  let anchorX: Float64Array;
  let anchorY: Float64Array;
  const community = new Int32Array(n).fill(-1);
  if (isFocus) {
    const rings = ringLayout(n, focus, input.linkSource, input.linkTarget, input.widths);
    anchorX = rings.anchorX;
    anchorY = rings.anchorY;
  } else {
    const free = communityLayout(input.ids.slice(0, n), input.linkSource, input.linkTarget, input.tagIds);
    anchorX = free.anchorX;
    anchorY = free.anchorY;
    community.set(free.subCommunity);
  }

  const state = new Float32Array(n * STATE_STRIDE);
  state.set(input.state.subarray(0, Math.min(input.state.length, state.length)));
  if (input.state.length < state.length) state.fill(Number.NaN, input.state.length);
  let k = 0;
  for (let i = 0; i < n; i++) {
    const o = i * STATE_STRIDE;
    if (!Number.isNaN(state[o])) continue;
    const r = LAYOUT.seedStep * Math.sqrt(0.5 + k);
    const a = k * GOLDEN_ANGLE;
    state[o] = anchorX[i] + r * Math.cos(a);
    state[o + 1] = anchorY[i] + r * Math.sin(a);
    k++;
  }
  for (let i = 0; i < n; i++) {
    const o = i * STATE_STRIDE;
    if (Number.isNaN(state[o + 1])) state[o + 1] = anchorY[i];
    if (Number.isNaN(state[o + 2])) state[o + 2] = 0;
    if (Number.isNaN(state[o + 3])) state[o + 3] = 0;
    if (isFocus) {
      if (Number.isNaN(state[o + 4])) state[o] = state[o + 4] = anchorX[i];
      if (Number.isNaN(state[o + 5])) state[o + 1] = state[o + 5] = anchorY[i];
    }
  }

  const links = Math.min(input.linkSource.length, input.linkTarget.length);
  const degree = new Int32Array(n);
  for (let l = 0; l < links; l++) {
    const s = input.linkSource[l];
    const t = input.linkTarget[l];
    if (s >= 0 && s < n) degree[s]++;
    if (t >= 0 && t < n) degree[t]++;
  }
  const distance = new Float32Array(links);
  const strength = new Float32Array(links);
  for (let l = 0; l < links; l++) {
    const s = input.linkSource[l];
    const t = input.linkTarget[l];
    const ds = degree[s] ?? 0;
    const dt = degree[t] ?? 0;
    const cs = community[s] ?? -1;
    const ct = community[t] ?? -1;
    distance[l] = linkDistance(ds, dt);
    strength[l] = linkStrength(ds, dt, cs >= 0 && ct >= 0 && cs !== ct);
  }

  const ringRadii: number[] = [];
  if (isFocus) {
    const seen = new Set<number>();
    for (let i = 0; i < n; i++) {
      const r = Math.round(Math.sqrt(anchorX[i] * anchorX[i] + anchorY[i] * anchorY[i]));
      if (r > 0 && !seen.has(r)) {
        seen.add(r);
        ringRadii.push(r);
      }
    }
    ringRadii.sort((p, q) => p - q);
  }
  return { state, linkDistance: distance, linkStrength: strength, anchorX, anchorY, community, ringRadii };
}
