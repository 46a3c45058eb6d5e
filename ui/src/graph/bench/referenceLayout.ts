// The layout as the engine computed it on one thread before its many-body force could be spread
// over helpers: the same simulation with the reference many-body force, ticked as the driver
// ticks a fresh start. For the tests and the layout benchmark only.

import { LAYOUT, type LayoutInput } from "../layoutTypes";
import { prepareLayout } from "../prepare";
import { referenceManyBodyForce } from "../../../test-support/graph/reference/manyBody";
import { buildSimulation, warmupTicks, type LayoutSimulation } from "../simulation";

/** The simulation of a start with the reference many-body force in place of the engine's. */
export function referenceSimulation(input: LayoutInput): LayoutSimulation {
  const layout = buildSimulation(input, prepareLayout(input));
  layout.sim.force("charge", referenceManyBodyForce(LAYOUT.chargeStrength, LAYOUT.chargeReach) as never);
  return layout;
}

/** A fresh start settled: warm-up, alpha 0.45, ticks until alpha falls below the minimum. */
export function settleReference(input: LayoutInput): { layout: LayoutSimulation; ticks: number } {
  const layout = referenceSimulation(input);
  for (let k = warmupTicks(input.count); k > 0; k--) layout.sim.tick();
  layout.sim.alpha(LAYOUT.freshAlpha);
  let ticks = 0;
  do {
    layout.sim.tick();
    ticks++;
  } while (layout.sim.alpha() >= LAYOUT.alphaMin);
  return { layout, ticks };
}
