import { matchesShortcut } from "../../kit/accelerator";
import { commandBarShortcut } from "../../kit/commandBarShortcut";
import type { UserAction } from "../action";
import type { FrameActionContext } from "./context";

/** Opens or closes the command palette with the user's shortcut (any focus). */
export const togglePalette: UserAction<FrameActionContext> = {
  id: "action:toggle-palette",
  label: () => "Command palette",
  keys: (e) => matchesShortcut(e, commandBarShortcut.get()),
  available: () => true,
  perform: (context) => context.togglePalette(),
};
