// The graph view centres on a memo's neighbourhood: the actions that waited for it are offered.

import { graphView } from "../../../app/ports";

export function installGraphView(): void {
  graphView.fill({ focusesMemos: true });
}
