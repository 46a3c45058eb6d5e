// The queue's list in memory, newest first, with its listeners and the one chain of saves that
// keeps `draft_queue` mirroring it.
//
// Saving is built so that nothing is lost: a save is one transaction, it writes only the rows of
// the items changed since the last save (a progress line rewrites one payload, an approval or
// a discard deletes one row, whatever the queue's length), saves wait for the launch load, and
// the load merges the stored rows with items that arrived before it finished.

import { withTransaction, type Db } from "../../db/database";
import { deleteRowIn, forgetRow, readRows, resetTableForTests, storedIds, storedItem, writeRows } from "./queueTable";
import { QUEUE_TEXTS as T } from "./queueTexts";
import type { QueueItem, QueueListener } from "../../services/ai/queueTypes";

let items: QueueItem[] = [];
const byId = new Map<string, QueueItem>();
let snapshot: readonly QueueItem[] = [];
const listeners = new Set<QueueListener>();
/** Ids whose item was added, replaced or removed since the last save took its changes. */
let changed = new Set<string>();

/** The current list, newest first (a copy made at the last change). */
export function queueSnapshot(): readonly QueueItem[] {
  return snapshot;
}

export function subscribeQueue(listener: QueueListener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export function publish(): void {
  snapshot = items.slice();
  for (const listener of [...listeners]) {
    try {
      listener(snapshot);
    } catch (error) {
      console.error("[classificationQueue] A queue listener failed:", error);
    }
  }
  scheduleSave();
}

export function findItem(id: string): QueueItem | undefined {
  return byId.get(id);
}

export function someItem(test: (item: QueueItem) => boolean): boolean {
  return items.some(test);
}

/** Replaces the listed item of the same id (without publishing); false when none is listed. */
export function replaceInList(next: QueueItem): boolean {
  if (!byId.has(next.id)) return false;
  const index = items.findIndex((item) => item.id === next.id);
  items = [...items.slice(0, index), next, ...items.slice(index + 1)];
  byId.set(next.id, next);
  changed.add(next.id);
  return true;
}

/** Puts items at the front, the first given ending up first, and publishes. */
export function addAtFront(...added: QueueItem[]): void {
  items = [...added.slice().reverse(), ...items];
  for (const item of added) {
    byId.set(item.id, item);
    changed.add(item.id);
  }
  publish();
}

/** Removes the item and publishes; false when it is not listed. */
export function removeFromList(id: string): boolean {
  if (!byId.has(id)) return false;
  items = items.filter((item) => item.id !== id);
  byId.delete(id);
  changed.add(id);
  publish();
  return true;
}

/** Puts an item back as it was (an agent's change whose save failed is undone). */
export function restoreItem(previous: QueueItem): void {
  if (!replaceInList(previous)) {
    items = [...items, previous].sort((a, b) => b.queuedAt - a.queuedAt);
    byId.set(previous.id, previous);
    changed.add(previous.id);
  }
  publish();
}

// ---------------------------------------------------------------------------------------------
// The save chain

let saveChain: Promise<void> = Promise.resolve();
let saveWanted = false;
/** The outcome of the save that will hold every change published so far (rejects when it fails). */
let latestSave: Promise<void> = Promise.resolve();

function scheduleSave(): void {
  if (saveWanted) return; // the save already queued will take the newest changes
  saveWanted = true;
  const save = saveChain.then(async () => {
    // Never before the launch load: a save before it would not know the stored rows.
    await loadPersistedQueue();
    saveWanted = false;
    await saveChanges();
  });
  latestSave = save;
  saveChain = save.catch((error) => console.error(T.persistFailed, error));
}

/**
 * Makes `draft_queue` mirror the list for the items changed since the last save: rows of items
 * no longer listed are deleted, rows of new or replaced items are written, in one transaction.
 * Items are replaced, never changed in place, so an item that is still the object last saved
 * needs no write. A save that fails leaves its changes for the next one.
 */
async function saveChanges(): Promise<void> {
  const taken = changed;
  changed = new Set();
  const upserts: QueueItem[] = [];
  const removed: string[] = [];
  for (const id of taken) {
    const item = byId.get(id);
    if (item) {
      if (storedItem(id) !== item) upserts.push(item);
    } else if (storedItem(id) !== undefined) removed.push(id);
  }
  // Rows go in in list order, so items queued in the same millisecond read back in it.
  if (upserts.length > 1) {
    const position = new Map(items.map((item, i) => [item.id, i]));
    upserts.sort((a, b) => position.get(a.id)! - position.get(b.id)!);
  }
  try {
    await writeRows(upserts, removed);
  } catch (error) {
    for (const id of taken) changed.add(id);
    throw error;
  }
}

/** Resolves once every change so far has been saved (or failed to save). */
export function queueSaved(): Promise<void> {
  return saveChain;
}

/**
 * Resolves once the save holding every change so far has committed; rejects with that save's
 * error. The MCP tools answer only after it, so an agent is never told "submitted" for a draft a
 * reload would lose.
 */
export function changesSaved(): Promise<void> {
  return latestSave;
}

/**
 * Runs `write` in one transaction that also deletes the item's row, so a draft is either written
 * into the graph or still queued, never both, whenever the page dies. The item leaves the list
 * once the transaction has committed; when `write` fails it stays. The transaction takes its
 * turn on the save chain: a save running beside it could otherwise write the row back.
 */
export function approveItem<R>(id: string, write: (tx: Db) => Promise<R>): Promise<R> {
  const approval = saveChain.then(async () => {
    await loadPersistedQueue();
    const out = await withTransaction(async (tx) => {
      const result = await write(tx);
      await deleteRowIn(tx, id);
      return result;
    });
    forgetRow(id);
    removeFromList(id);
    return out;
  });
  saveChain = approval.then(
    () => undefined,
    () => undefined,
  );
  return approval;
}

// ---------------------------------------------------------------------------------------------
// Loading at launch

let loading: Promise<void> | null = null;

/**
 * Reads the stored queue once per page. Items added before it finished stay, and stored rows
 * with other ids join them; unfinished runs come back as "Interrupted" errors.
 */
export function loadPersistedQueue(): Promise<void> {
  if (!loading) loading = readStoredQueue();
  return loading;
}

async function readStoredQueue(): Promise<void> {
  const rows = await readRows();
  // Every stored row is compared at the next save: a normalised item or one that arrived
  // before the load differs from its row.
  for (const id of storedIds()) changed.add(id);
  const loaded = rows.filter((item) => !byId.has(item.id));
  if (loaded.length === 0) return;
  items = [...items, ...loaded];
  for (const item of loaded) byId.set(item.id, item);
  publish();
}

/** Empties the queue and forgets the load (tests); waits for the saves under way. */
export async function resetStoreForTests(): Promise<void> {
  await saveChain.catch(() => undefined);
  items = [];
  byId.clear();
  snapshot = [];
  listeners.clear();
  changed = new Set();
  resetTableForTests();
  loading = null;
  saveWanted = false;
  saveChain = Promise.resolve();
  latestSave = Promise.resolve();
}
