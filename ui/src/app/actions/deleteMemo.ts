import { deleteNode } from "../../services/node.service";
import type { UserAction } from "../action";
import { announceMemoChanges } from "../memoChanges";
import type { MemoActionContext } from "./context";

/** Deletes the memo with its links. The places that offer it ask for a confirmation first. */
export const deleteMemo: UserAction<MemoActionContext> = {
  id: "context:delete",
  label: () => "Delete this memo",
  sublabel: "Remove it and its links - needs confirmation",
  icon: "trash",
  keywords: "delete remove trash",
  available: () => true,
  perform: async ({ memo }) => {
    let deleted = false;
    try {
      await deleteNode(memo.id);
      deleted = true;
    } finally {
      announceMemoChanges(deleted ? [memo.id] : []);
    }
  },
  failure: "Failed to delete the memo",
};
