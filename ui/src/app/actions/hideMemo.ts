import { DETAIL } from "../../detail/texts";
import type { UserAction } from "../action";
import { vault } from "../ports";
import type { MemoActionContext } from "./context";

/** Hide or unhide the memo: its fields move into the vault or back. */
export const hideMemo: UserAction<MemoActionContext> = {
  id: "context:hide",
  label: ({ memo }) => (memo.hidden ? DETAIL.unhide : "Hide this memo"),
  menuLabel: ({ memo }) => (memo.hidden ? DETAIL.unhide : DETAIL.hide),
  sublabel: "Move it into the vault",
  icon: "lock",
  keywords: "hide vault private conceal",
  available: () => vault.filled(),
  perform: ({ memo, setHidden }) => setHidden(!memo.hidden),
  failure: "Failed to hide the memo",
};
