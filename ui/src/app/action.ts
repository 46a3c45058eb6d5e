// A user action: one thing a person can do, described once and read by every place that offers
// it (menus, the key dispatcher, the command palette). An action that is not available is not
// offered; a failure while performing it shows a toast with the error's message.

import { failureMessage } from "../ipc";
import type { IconName } from "../kit/icons";
import { showToast } from "../kit/toast";

export interface UserAction<C> {
  /** The palette's id ("action:new-memo", "context:hide"). */
  id: string;
  /** The label in the palette and, unless `menuLabel` says otherwise, in menus. */
  label(context: C): string;
  /** A shorter label where a menu names it differently. */
  menuLabel?(context: C): string;
  sublabel?: string;
  icon?: IconName;
  /** Further words the palette matches. */
  keywords?: string;
  danger?: boolean;
  /** The key press that performs it, for actions that have one. */
  keys?(e: KeyboardEvent, context: C): boolean;
  /** Offered only when true (its feature is in the build, the memo allows it). */
  available(context: C): boolean;
  perform(context: C): Promise<void> | void;
  /** The toast's text when a failure carries no message of its own. */
  failure?: string;
}

export function availableActions<C>(actions: readonly UserAction<C>[], context: C): UserAction<C>[] {
  return actions.filter((action) => action.available(context));
}

/** Performs an available action; a failure becomes a toast and never escapes. */
export async function performAction<C>(action: UserAction<C>, context: C): Promise<void> {
  if (!action.available(context)) return;
  try {
    await action.perform(context);
  } catch (error) {
    showFailure(error, action.failure ?? action.label(context));
  }
}

/** Tells the user a pressed thing failed: the error's own message, else the fallback sentence. */
export function showFailure(error: unknown, fallback: string): void {
  showToast({ title: failureMessage(error, fallback) });
}

/** The first available action whose key test takes the press. */
export function actionForKey<C>(actions: readonly UserAction<C>[], e: KeyboardEvent, context: C): UserAction<C> | null {
  return actions.find((action) => action.keys?.(e, context) && action.available(context)) ?? null;
}
