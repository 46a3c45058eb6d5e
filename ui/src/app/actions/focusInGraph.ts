import type { UserAction } from "../action";
import { graphView } from "../ports";
import type { MemoActionContext } from "./context";
import { ACTION_TEXTS as T } from "./texts";

/** The graph view centred on the memo's neighbourhood. */
export const focusInGraph: UserAction<MemoActionContext> = {
  id: "context:focus-graph",
  label: () => T.focusInGraph,
  icon: "graph",
  keywords: "focus neighbourhood graph",
  available: ({ memo }) => graphView.get().focusesMemos && !memo.hidden,
  perform: ({ memo, focusMemo }) => focusMemo(memo.id, "graph"),
};
