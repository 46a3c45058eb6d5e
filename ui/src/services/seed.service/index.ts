// The one-time seeder of the default vocabulary, and the lookup of the generic link type.

import { eq } from "drizzle-orm";
import { db, handleOf } from "../../db/database";
import type { Db } from "../../db/driver";
import { edgeType, impliedTag, tag, type EdgeTypeRecord } from "../../db/schema";
import { getSetting, setSetting } from "../../db/settings";
import { createStore } from "../../core/store";
import { DEFAULT_EDGE_TYPES, DEFAULT_IMPLICATIONS, DEFAULT_TAGS, GENERIC_EDGE_TYPE } from "./defaults";

export * from "./defaults";

/** Raised after each run of the seeder that inserted the vocabulary, so screens that loaded
 *  the tags and link types before it finished read them again. */
export const vocabularySeeded = createStore(0);

/**
 * Inserts the default tags, link types and implication once per workspace. Rows whose id
 * exists are left as the user made them. A failure leaves the guard unset, so the next
 * launch runs it again; every step is safe to repeat.
 */
export async function seedDefaults(): Promise<void> {
  if ((await getSetting("defaultsSeeded")) === "true") return;
  await db()
    .insert(tag)
    .values(DEFAULT_TAGS.map(({ id, name, colorHex }) => ({ id, name, colorHex })))
    .onConflictDoNothing();
  await db()
    .insert(edgeType)
    .values(DEFAULT_EDGE_TYPES.map(({ id, name, colorHex, description }) => ({ id, name, colorHex, description })))
    .onConflictDoNothing();
  await db().insert(impliedTag).values([...DEFAULT_IMPLICATIONS]).onConflictDoNothing();
  await setSetting("defaultsSeeded", "true");
  vocabularySeeded.update((n) => n + 1);
}

async function genericLinkType(tx?: Db): Promise<EdgeTypeRecord | null> {
  const rows = await handleOf(tx).select().from(edgeType).where(eq(edgeType.id, GENERIC_EDGE_TYPE.id)).limit(1);
  return rows[0] ?? null;
}

/** The "related to" link type, created again with its seeded id when missing. */
export async function ensureGenericLinkType(tx?: Db): Promise<EdgeTypeRecord> {
  const existing = await genericLinkType(tx);
  if (existing) return existing;
  const { id, name, colorHex, description } = GENERIC_EDGE_TYPE;
  const inserted = await handleOf(tx)
    .insert(edgeType)
    .values({ id, name, colorHex, description })
    .onConflictDoNothing()
    .returning();
  if (inserted[0]) return inserted[0];
  const appeared = await genericLinkType(tx);
  if (!appeared) throw new Error("The generic link type could not be created");
  return appeared;
}
