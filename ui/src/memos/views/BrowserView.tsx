// The memo browser's views other than the list, chosen by the view switch.

import type { MemoView } from "../../frame/frameState";
import { GraphView } from "./graph/GraphView";
import { MapView } from "./map/MapView";
import { TimelineView } from "./timeline/TimelineView";
import type { MemoViewProps } from "./viewProps";

export function BrowserView({ view, ...props }: MemoViewProps & { view: Exclude<MemoView, "list"> }) {
  switch (view) {
    case "timeline":
      return <TimelineView {...props} />;
    case "map":
      return <MapView {...props} />;
    case "graph":
      return <GraphView {...props} />;
  }
}
