// Image rows (table image): the pool's records of stored images, named by hash.

import { eq, inArray } from "drizzle-orm";
import { db } from "../db/database";
import { image, type ImageRecord } from "../db/schema";

export type { ImageRecord } from "../db/schema";

/** Most hashes one statement binds; SQLite allows 32,766 parameters. */
const HASHES_PER_STATEMENT = 5_000;

/** The rows of the given hashes (repeats read once), by hash; missing ones are absent. */
export async function listImagesByHashes(hashes: Iterable<string>): Promise<Map<string, ImageRecord>> {
  const unique = [...new Set(hashes)];
  const found = new Map<string, ImageRecord>();
  for (let start = 0; start < unique.length; start += HASHES_PER_STATEMENT) {
    const rows = await db()
      .select()
      .from(image)
      .where(inArray(image.hash, unique.slice(start, start + HASHES_PER_STATEMENT)));
    for (const row of rows) found.set(row.hash, row);
  }
  return found;
}

/** The row of one hash, or null. */
export async function getImage(hash: string): Promise<ImageRecord | null> {
  const rows = await db().select().from(image).where(eq(image.hash, hash)).limit(1);
  return rows[0] ?? null;
}

/** Records a stored image unless its row exists; answers the row. */
export async function recordImage(row: { hash: string; ext: string; byteSize: number }): Promise<ImageRecord> {
  await db().insert(image).values(row).onConflictDoNothing();
  const stored = await getImage(row.hash);
  if (!stored) throw new Error(`Image row missing after insert: ${row.hash}`);
  return stored;
}
