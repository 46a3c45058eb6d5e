import type { UserAction } from "../action";
import { memoExport } from "../ports";
import type { FrameActionContext } from "./context";

/** Export of every memo to Markdown files. */
export const exportAllMemos: UserAction<FrameActionContext> = {
  id: "action:export-all",
  label: () => "Export all memos",
  icon: "download",
  keywords: "export markdown backup",
  available: () => memoExport.filled(),
  perform: () => memoExport.get().exportAllMemos(),
};
