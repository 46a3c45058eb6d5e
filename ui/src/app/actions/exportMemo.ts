import type { UserAction } from "../action";
import { memoExport } from "../ports";
import type { MemoActionContext } from "./context";
import { ACTION_TEXTS as T } from "./texts";

/** Export of this memo alone to a Markdown file. */
export const exportMemo: UserAction<MemoActionContext> = {
  id: "context:export",
  label: () => "Export this memo",
  menuLabel: () => T.export,
  sublabel: "Write it to a Markdown file",
  icon: "download",
  keywords: "export markdown file",
  available: () => memoExport.filled(),
  perform: ({ memo }) => memoExport.get().exportSingleMemo(memo.id),
};
