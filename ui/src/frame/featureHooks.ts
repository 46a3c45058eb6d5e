// Stores and actions of features that the frame uses but does not own. Each is a small named
// stand-in until its feature is in the build; the feature then replaces the body here with a
// call into its own module, and the frame stays as it is.

import { useSyncExternalStore } from "react";
import { queueManyForEmbedding } from "../ai/reembedQueue";

const noSubscription = () => () => {};

export interface VaultStatus {
  /** A vault exists and is unlocked: hidden memos are visible. */
  unlocked: boolean;
}

const LOCKED: VaultStatus = { unlocked: false };

/** The vault's state as the sidebar shows it. */
export function useVaultStatus(): VaultStatus {
  return useSyncExternalStore(noSubscription, () => LOCKED, () => LOCKED);
}

/** Locks the vault (sidebar "Lock"). */
export async function lockVault(): Promise<void> {}

/** Makes sure the vault is unlocked before a memo is hidden; false when the user did not
 *  finish the unlock or set-up dialog. */
export async function ensureVaultUnlocked(): Promise<boolean> {
  return false;
}

export interface QueueSummary {
  /** Items in the classification queue. */
  count: number;
  /** Whether any item is being classified. */
  running: boolean;
}

const EMPTY_QUEUE: QueueSummary = { count: 0, running: false };

/** The classification queue as the Drafts button shows it. */
export function useQueueSummary(): QueueSummary {
  return useSyncExternalStore(noSubscription, () => EMPTY_QUEUE, () => EMPTY_QUEUE);
}

/** Queues memos for a fresh embedding. */
export function queueForReembedding(ids: readonly string[]): void {
  queueManyForEmbedding(ids);
}

/** Starts an export of one memo. */
export function exportSingleMemo(_id: string): void {}

/** Queues a re-classification of memos with empty guidelines, labelled for the queue. */
export function queueReclassification(_ids: readonly string[], _guidelines: string, _label: string): void {}

/** Which palette commands of other features this build can run. Each flag turns on with its
 *  feature; the vault's commands follow the vault's state once there is a vault feature. */
export function usePaletteFeatures(): {
  exportAll: boolean;
  exportMemo: boolean;
  hideMemo: boolean;
  reclassify: boolean;
  vault: { unlocked: boolean } | null;
} {
  return { exportAll: false, exportMemo: false, hideMemo: false, reclassify: false, vault: null };
}

/** Starts an export of every memo. */
export function exportAllMemos(): void {}

/** Asks the user to unlock the vault. */
export function requestVaultUnlock(): void {}
