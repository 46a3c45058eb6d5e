// The memo browser's views other than the list, chosen by the view switch. Each is a script
// of its own, loaded when it is first shown, inside a boundary of its own: a view that fails
// to load or to draw leaves the toolbar, the filter bar and the other views working.

import { lazy, Suspense } from "react";
import type { MemoView } from "../../app/frameState";
import { ViewBoundary } from "../../kit/ViewBoundary";
import { TEXTS } from "../texts";
import type { MemoViewProps } from "./viewProps";

const TimelineView = lazy(() => import("./timeline/TimelineView").then((m) => ({ default: m.TimelineView })));
const MapView = lazy(() => import("./map/MapView").then((m) => ({ default: m.MapView })));
const GraphView = lazy(() => import("./graph/GraphView").then((m) => ({ default: m.GraphView })));

function ChosenView({ view, ...props }: MemoViewProps & { view: Exclude<MemoView, "list"> }) {
  switch (view) {
    case "timeline":
      return <TimelineView {...props} />;
    case "map":
      return <MapView {...props} />;
    case "graph":
      return <GraphView {...props} />;
  }
}

export function BrowserView(props: MemoViewProps & { view: Exclude<MemoView, "list"> }) {
  return (
    <ViewBoundary name={`${props.view} view`} resetKey={props.view}>
      <Suspense fallback={<p className="node-list__state">{TEXTS.loading}</p>}>
        <ChosenView {...props} />
      </Suspense>
    </ViewBoundary>
  );
}
