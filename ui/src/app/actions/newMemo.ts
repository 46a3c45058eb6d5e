import type { UserAction } from "../action";
import type { FrameActionContext } from "./context";

/** Creates a memo named "Untitled memo", opens it and focuses its name. */
export const newMemo: UserAction<FrameActionContext> = {
  id: "action:new-memo",
  label: () => "New memo",
  icon: "plus",
  keywords: "create add note",
  available: () => true,
  perform: (context) => context.createMemo(),
  failure: "Failed to create memo",
};
