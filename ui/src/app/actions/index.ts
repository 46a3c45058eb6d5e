// The interface's user actions by the context they act in, in the order menus list them.

import type { UserAction } from "../action";
import type { FrameActionContext, MemoActionContext } from "./context";
import { exportMemo } from "./exportMemo";
import { focusInGraph } from "./focusInGraph";
import { hideMemo } from "./hideMemo";
import { newMemo } from "./newMemo";
import { reclassifyMemo } from "./reclassifyMemo";
import { togglePalette } from "./togglePalette";

export type { FrameActionContext, MemoActionContext } from "./context";
export { exportMemo, focusInGraph, hideMemo, newMemo, reclassifyMemo, togglePalette };

/** Actions on one memo (the detail's menu, the palette's context items). */
export const MEMO_ACTIONS: readonly UserAction<MemoActionContext>[] = [hideMemo, exportMemo, reclassifyMemo, focusInGraph];

/** Actions of the window (the palette's fixed commands, the frame's keys). */
export const FRAME_ACTIONS: readonly UserAction<FrameActionContext>[] = [newMemo, togglePalette];
