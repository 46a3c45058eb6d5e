// The table `draft_queue` as the queue's mirror: what this page knows the table holds, the
// transaction that writes changed rows and deletes rows of items that left, and the launch
// read. Nothing here knows the list in memory; the queue's store says what changed.

import { desc, eq, inArray, sql } from "drizzle-orm";
import { withTransaction, db, type Db } from "../../db/database";
import { draftQueue } from "../../db/schema";
import { QUEUE_TEXTS as T } from "./queueTexts";
import type { QueueItem } from "../../services/ai/queueTypes";
import { RUNNING_KINDS } from "../../services/ai/queueTypes";

/** What the table holds as far as this page knows: each row's item, by identity. */
const stored = new Map<string, QueueItem>();
/** Rows per INSERT statement (4 values each, well inside SQLite's bound-parameter limit). */
const ROWS_PER_INSERT = 100;
const IDS_PER_DELETE = 500;

/** The item the table holds under `id`, as last written or read. */
export function storedItem(id: string): QueueItem | undefined {
  return stored.get(id);
}

export function storedIds(): IterableIterator<string> {
  return stored.keys();
}

/**
 * Writes `changed` and deletes the rows of `removed`, all in one transaction: a page that dies
 * part-way leaves the table as it was before the save.
 */
export async function writeRows(changed: readonly QueueItem[], removed: readonly string[]): Promise<void> {
  if (removed.length === 0 && changed.length === 0) return;
  const now = Date.now();
  await withTransaction(async (tx) => {
    for (let i = 0; i < removed.length; i += IDS_PER_DELETE)
      await tx.delete(draftQueue).where(inArray(draftQueue.id, removed.slice(i, i + IDS_PER_DELETE)));
    for (let i = 0; i < changed.length; i += ROWS_PER_INSERT) {
      const rows = changed.slice(i, i + ROWS_PER_INSERT).map((item) => ({
        id: item.id,
        payload: JSON.stringify(item),
        queuedAt: item.queuedAt,
        updatedAt: now,
      }));
      await tx
        .insert(draftQueue)
        .values(rows)
        .onConflictDoUpdate({
          target: draftQueue.id,
          set: { payload: sqlExcluded("payload"), queuedAt: sqlExcluded("queued_at"), updatedAt: sqlExcluded("updated_at") },
        });
    }
  });
  for (const id of removed) stored.delete(id);
  for (const item of changed) stored.set(item.id, item);
}

function sqlExcluded(column: string) {
  return sql.raw(`excluded.\`${column}\``);
}

/** Deletes the item's row inside `tx`; the caller tells the mirror once `tx` committed. */
export async function deleteRowIn(tx: Db, id: string): Promise<void> {
  await tx.delete(draftQueue).where(eq(draftQueue.id, id));
}

export function forgetRow(id: string): void {
  stored.delete(id);
}

function parsePayload(text: string): QueueItem | null {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (!value || typeof value !== "object" || Array.isArray(value)) return null;
  return typeof (value as { id?: unknown }).id === "string" ? (value as QueueItem) : null;
}

function normaliseLoaded(item: QueueItem): QueueItem {
  const runs = RUNNING_KINDS.includes(item.kind);
  if (runs && item.status === "success" && item.suggestion?.phase === "suggesting") {
    const { suggestion: _dropped, ...rest } = item;
    return rest as QueueItem;
  }
  if (runs && (item.status === "pending" || item.status === "running")) {
    const { hint: _hint, ...rest } = item;
    return { ...rest, status: "error", title: T.interruptedTitle, detail: T.interruptedDetail } as QueueItem;
  }
  return item;
}

/**
 * Reads the stored rows, newest first, as items ready for the list (unfinished runs come back as
 * "Interrupted" errors); rows that do not read are left alone. A failed read answers nothing:
 * the rows stay in the table, since saves only touch the ids this page knows.
 */
export async function readRows(): Promise<QueueItem[]> {
  let rows: { id: string; payload: string }[];
  try {
    rows = await db().select({ id: draftQueue.id, payload: draftQueue.payload }).from(draftQueue).orderBy(desc(draftQueue.queuedAt));
  } catch (error) {
    console.error(T.loadFailed, error);
    return [];
  }
  const out: QueueItem[] = [];
  for (const row of rows) {
    const raw = parsePayload(row.payload);
    if (!raw) continue;
    // The row's key is what the table holds; an item of another id would not replace it.
    if (raw.id !== row.id) continue;
    stored.set(raw.id, raw);
    out.push(normaliseLoaded(raw));
  }
  return out;
}

export function resetTableForTests(): void {
  stored.clear();
}
