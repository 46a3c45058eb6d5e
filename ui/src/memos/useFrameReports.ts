// What the memo browser tells the frame (its filters and the highlighted memo), and the
// frame's navigation requests it applies (a view, a focus, a tag or link type to filter by).

import { useEffect, useRef, type Dispatch, type SetStateAction } from "react";
import type { MemoView, PendingFilter } from "../app/frameState";
import type { MemoBrowserProps } from "../app/hostedProps";
import { toggleId, withoutFocus, type FilterState } from "./filters/filterState";
import { VIEWS } from "./Toolbar";
import { useLatest } from "./useLatest";

export function useFrameReports(
  props: MemoBrowserProps,
  filter: FilterState,
  setFilter: Dispatch<SetStateAction<FilterState>>,
  highlightedId: string | null,
  changeView: (next: MemoView) => void,
  focusOn: (id: string) => void,
): void {
  const reportFilters = useLatest(props.onFiltersChange);
  useEffect(() => {
    reportFilters.current({ tagIds: filter.tagIds, edgeTypeIds: filter.edgeTypeIds, focusNodeId: filter.focusNodeId });
  }, [filter.tagIds, filter.edgeTypeIds, filter.focusNodeId, reportFilters]);
  useEffect(() => () => reportFilters.current({ tagIds: [], edgeTypeIds: [], focusNodeId: null }), [reportFilters]);

  const reportHighlight = useLatest(props.onHighlightChange);
  useEffect(() => {
    reportHighlight.current(highlightedId);
  }, [highlightedId, reportHighlight]);

  // A navigation request is applied once, however often the same object comes back.
  const lastRequest = useRef<PendingFilter | null>(null);
  const filterApplied = useLatest(props.onFilterApplied);
  useEffect(() => {
    const request = props.pendingFilter;
    if (!request || request === lastRequest.current) return;
    lastRequest.current = request;
    if ("view" in request && VIEWS.some((v) => v.id === request.view)) changeView(request.view);
    if ("clearFocus" in request) setFilter((f) => withoutFocus(f));
    else if ("focusNodeId" in request) focusOn(request.focusNodeId);
    else if ("tagId" in request) {
      changeView("list");
      setFilter((f) => ({ ...f, tagIds: toggleId(f.tagIds, request.tagId) }));
    } else if ("edgeTypeId" in request) {
      changeView("list");
      setFilter((f) => ({ ...f, edgeTypeIds: toggleId(f.edgeTypeIds, request.edgeTypeId) }));
    }
    filterApplied.current();
  }, [props.pendingFilter, changeView, focusOn, filterApplied, setFilter]);
}
