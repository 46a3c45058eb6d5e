// The interface's user actions by the context they act in, in the order menus list them.

import type { UserAction } from "../action";
import type { FrameActionContext, MemoActionContext } from "./context";
import { deleteMemo } from "./deleteMemo";
import { exportAllMemos } from "./exportAllMemos";
import { exportMemo } from "./exportMemo";
import { focusInGraph } from "./focusInGraph";
import { hideMemo } from "./hideMemo";
import { newMemo } from "./newMemo";
import { reclassifyMemo } from "./reclassifyMemo";
import { togglePalette } from "./togglePalette";
import { lockVault, unlockVault } from "./vaultLock";

export type { FrameActionContext, MemoActionContext } from "./context";
export { deleteMemo, exportAllMemos, exportMemo, focusInGraph, hideMemo, lockVault, newMemo, reclassifyMemo, togglePalette, unlockVault };

/** Actions on one memo (the detail's menu, the palette's context items). Deleting is not
 *  among them: every place offers it on its own, behind a confirmation. */
export const MEMO_ACTIONS: readonly UserAction<MemoActionContext>[] = [hideMemo, exportMemo, reclassifyMemo, focusInGraph];

/** Actions of the window (the palette's fixed commands, the frame's keys). */
export const FRAME_ACTIONS: readonly UserAction<FrameActionContext>[] = [newMemo, exportAllMemos, lockVault, unlockVault, togglePalette];

/** The window's actions the palette lists among its commands (opening it is not one). */
export const PALETTE_COMMANDS: readonly UserAction<FrameActionContext>[] = FRAME_ACTIONS.filter((a) => a !== togglePalette);

/** The memo actions the palette lists for its memo (it has its own focus item). */
export const PALETTE_MEMO_ACTIONS: readonly UserAction<MemoActionContext>[] = MEMO_ACTIONS.filter((a) => a !== focusInGraph);
