import { DETAIL } from "../../detail/texts";
import type { UserAction } from "../action";
import { graphView } from "../ports";
import type { MemoActionContext } from "./context";

/** The graph view centred on the memo's neighbourhood. */
export const focusInGraph: UserAction<MemoActionContext> = {
  id: "context:focus-graph",
  label: () => DETAIL.focusInGraph,
  icon: "graph",
  keywords: "focus neighbourhood graph",
  available: ({ memo }) => graphView.get().focusesMemos && !memo.hidden,
  perform: ({ memo, focusMemo }) => focusMemo(memo.id, "graph"),
};
