import { updateNode } from "../../services/node.service";
import type { UserAction } from "../action";
import { announceMemoChanges } from "../memoChanges";
import { vault } from "../ports";
import type { MemoActionContext } from "./context";
import { ACTION_TEXTS as T } from "./texts";

/** Hide or unhide the memo: its fields move into the vault or back. The vault is set up or
 *  unlocked first; a declined dialog changes nothing. */
export const hideMemo: UserAction<MemoActionContext> = {
  id: "context:hide",
  label: ({ memo }) => (memo.hidden ? T.unhide : "Hide this memo"),
  menuLabel: ({ memo }) => (memo.hidden ? T.unhide : T.hide),
  sublabel: "Move it into the vault",
  icon: "lock",
  keywords: "hide vault private conceal",
  available: () => vault.filled(),
  perform: async ({ memo }) => {
    if (!(await vault.get().session.ensureUnlocked())) return;
    try {
      await updateNode({ id: memo.id, hidden: !memo.hidden });
    } finally {
      // A failure may have come after part of the work: the views read what is stored.
      announceMemoChanges();
    }
  },
  failure: "Failed to hide the memo",
};
