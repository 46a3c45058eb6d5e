import { DETAIL } from "../../detail/texts";
import type { UserAction } from "../action";
import { memoExport } from "../ports";
import type { MemoActionContext } from "./context";

/** Export of this memo alone to a Markdown file. */
export const exportMemo: UserAction<MemoActionContext> = {
  id: "context:export",
  label: () => "Export this memo",
  menuLabel: () => DETAIL.export,
  sublabel: "Write it to a Markdown file",
  icon: "download",
  keywords: "export markdown file",
  available: () => memoExport.filled(),
  perform: ({ memo }) => memoExport.get().exportSingleMemo(memo.id),
};
