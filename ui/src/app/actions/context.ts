// What the places that offer actions hand to them.

import type { MemoView } from "../frameState";

/** Actions on one memo: the one shown, or the one the palette names. */
export interface MemoActionContext {
  memo: { id: string; name: string; hidden: boolean };
  /** Shows the memo's neighbourhood in a view of the memo browser. */
  focusMemo(id: string, view: MemoView): void;
}

/** Actions of the window. */
export interface FrameActionContext {
  /** Creates a memo, opens it and focuses its name. */
  createMemo(): Promise<void>;
  togglePalette(): void;
}
