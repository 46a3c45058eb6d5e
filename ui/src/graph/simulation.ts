// The force simulation of one layout start, stepped by the driver only.

import {
  forceCenter,
  forceLink,
  forceSimulation,
  forceX,
  forceY,
  type Simulation,
  type SimulationLinkDatum,
  type SimulationNodeDatum,
} from "d3-force";
import { LAYOUT, STATE_STRIDE, type LayoutInput, type PreparedLayout } from "./layoutTypes";
import { manyBodyForce, type ManyBodyForce } from "./manyBody";
import { pillCollisionForce, type Collider, type PillCollisionForce } from "./pillCollision";
import { focusIndex } from "./prepare";

export interface SimNode extends SimulationNodeDatum {
  index: number;
  x: number;
  y: number;
  vx: number;
  vy: number;
  width: number;
}

interface SimLink extends SimulationLinkDatum<SimNode> {
  distance: number;
  strength: number;
}

export interface LayoutSimulation {
  sim: Simulation<SimNode, SimLink>;
  nodes: SimNode[];
  charge: ManyBodyForce;
  collide: PillCollisionForce;
  isFocus: boolean;
}

const free = (v: number): number | null => (Number.isNaN(v) ? null : v);

export function buildSimulation(input: LayoutInput, prepared: PreparedLayout, collider?: Collider): LayoutSimulation {
  const n = input.count;
  const st = prepared.state;
  const nodes: SimNode[] = new Array(n);
  for (let i = 0; i < n; i++) {
    const o = i * STATE_STRIDE;
    const w = input.widths[i];
    nodes[i] = {
      index: i,
      x: st[o],
      y: st[o + 1],
      vx: st[o + 2],
      vy: st[o + 3],
      fx: free(st[o + 4]),
      fy: free(st[o + 5]),
      width: Number.isFinite(w) ? w : 0,
    };
  }
  // A link from a memo to itself carries no direction; it would only make the node jitter.
  const links: SimLink[] = [];
  for (let l = 0; l < prepared.linkDistance.length; l++) {
    const s = input.linkSource[l];
    const t = input.linkTarget[l];
    if (s === t || s < 0 || t < 0 || s >= n || t >= n) continue;
    links.push({ source: s, target: t, distance: prepared.linkDistance[l], strength: prepared.linkStrength[l] });
  }
  const isFocus = focusIndex(input) >= 0;
  const collide = pillCollisionForce(collider);
  const charge = manyBodyForce(LAYOUT.chargeStrength, LAYOUT.chargeReach);
  const sim = forceSimulation<SimNode, SimLink>(nodes).stop();
  sim
    .velocityDecay(LAYOUT.velocityDecay)
    .alphaDecay(input.reducedMotion ? LAYOUT.alphaDecayReduced : LAYOUT.alphaDecay)
    .alphaMin(LAYOUT.alphaMin)
    .alphaTarget(0)
    .force("charge", charge as never)
    .force(
      "link",
      forceLink<SimNode, SimLink>(links)
        .id((d) => d.index)
        .distance((l) => l.distance)
        .strength((l) => l.strength),
    )
    .force("collide", collide as never);
  if (!isFocus) {
    const ax = prepared.anchorX;
    const ay = prepared.anchorY;
    sim
      .force("center", forceCenter<SimNode>(0, 0))
      .force("x", forceX<SimNode>((d) => ax[d.index]).strength(LAYOUT.anchorStrength))
      .force("y", forceY<SimNode>((d) => ay[d.index]).strength(LAYOUT.anchorStrength));
  }
  return { sim, nodes, charge, collide, isFocus };
}

export function warmupTicks(count: number): number {
  return Math.min(60, Math.max(10, Math.round(0.25 * count)));
}
