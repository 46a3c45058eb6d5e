import { showToast } from "../../kit/toast";
import type { UserAction } from "../action";
import { classification } from "../ports";
import type { MemoActionContext } from "./context";
import { ACTION_TEXTS as T } from "./texts";

/** Queues the memo for a fresh classification, labelled with its name. */
export const reclassifyMemo: UserAction<MemoActionContext> = {
  id: "context:reclassify",
  label: () => T.reclassify,
  sublabel: "Let the AI propose tag and link edits",
  icon: "sparkle",
  keywords: "reclassify ai classify tags links",
  available: ({ memo }) => classification.filled() && !memo.hidden,
  perform: ({ memo }) => {
    classification.get().queueReclassification([memo.id], "", memo.name);
    showToast({ title: T.reclassifyToast, detail: T.reclassifyToastDetail });
  },
};
