import type { UserAction } from "../action";
import { vault } from "../ports";
import type { MemoActionContext } from "./context";
import { ACTION_TEXTS as T } from "./texts";

/** Hide or unhide the memo: its fields move into the vault or back. */
export const hideMemo: UserAction<MemoActionContext> = {
  id: "context:hide",
  label: ({ memo }) => (memo.hidden ? T.unhide : "Hide this memo"),
  menuLabel: ({ memo }) => (memo.hidden ? T.unhide : T.hide),
  sublabel: "Move it into the vault",
  icon: "lock",
  keywords: "hide vault private conceal",
  available: () => vault.filled(),
  perform: ({ memo, setHidden }) => setHidden(!memo.hidden),
  failure: "Failed to hide the memo",
};
