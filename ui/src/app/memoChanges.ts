// "Memos changed": the one store that the views showing memos read. The list loads again, the
// sidebar's figures refresh, an open detail loads again, and the frame leaves a detail whose
// memo is gone. Raised by the places that hide, unhide or delete memos; a plain field edit
// is no change of this kind (each view shows its own edits).

import { createStore, type ReadOnlyStore } from "../core/store";

export interface MemoChanges {
  /** Raised by one on every change, so a reader can depend on it. */
  serial: number;
  /** The memos the last change deleted. */
  deleted: readonly string[];
}

const changes = createStore<MemoChanges>({ serial: 0, deleted: [] });

export const memoChanges: ReadOnlyStore<MemoChanges> = changes;

export function announceMemoChanges(deleted: readonly string[] = []): void {
  changes.update((c) => ({ serial: c.serial + 1, deleted }));
}
