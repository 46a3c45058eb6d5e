// The two AI slots' stored configuration (table ai_slot). Keys never come here: they live in
// the secret store (ai/providers/slots.ts joins the two).

import { eq, sql } from "drizzle-orm";
import { db } from "../db/database";
import { ServiceException } from "../core/errors";
import { aiSlot } from "../db/schema";
import { isProviderId, PROVIDER_IDS, SLOTS, type ProviderId, type SlotName } from "./ai/catalogue";
import { parseInput, schemaOnFirstUse } from "./validation";

export interface SlotConfig {
  slot: SlotName;
  providerId: ProviderId;
  modelId: string;
  baseUrl: string | null;
  createdAt: Date;
  updatedAt: Date;
}

export interface SaveSlotInput {
  slot: SlotName;
  providerId: ProviderId;
  modelId: string;
  baseUrl?: string | null;
}

export const SLOT_MESSAGES = {
  invalid: "Invalid AI slot config",
  modelRequired: "Model id is required",
} as const;

function toConfig(row: typeof aiSlot.$inferSelect): SlotConfig {
  if (!isProviderId(row.providerId))
    throw new ServiceException(`Stored slot "${row.slot}" has unknown providerId "${row.providerId}" - was an adapter removed?`);
  return {
    slot: row.slot as SlotName,
    providerId: row.providerId,
    modelId: row.modelId,
    baseUrl: row.baseUrl ?? null,
    createdAt: row.createdAt,
    updatedAt: row.updatedAt,
  };
}

export async function readSlot(slot: SlotName): Promise<SlotConfig | null> {
  const rows = await db().select().from(aiSlot).where(eq(aiSlot.slot, slot)).limit(1);
  return rows[0] ? toConfig(rows[0]) : null;
}

/** The stored row whether or not its key exists (the current embedder id needs no key). */
export const storedSlotConfig = readSlot;

export async function listSlots(): Promise<SlotConfig[]> {
  const rows = await db().select().from(aiSlot);
  return rows.map(toConfig);
}

const saveSchema = schemaOnFirstUse((z) =>
  z.object({
  slot: z.enum(SLOTS),
  providerId: z.enum(PROVIDER_IDS),
  modelId: z.string().trim().min(1, SLOT_MESSAGES.modelRequired),
  baseUrl: z
    .string()
    .nullish()
    .transform((v) => (v == null || v.trim() === "" ? null : v.trim())),
  }),
);

export async function saveSlotConfig(input: SaveSlotInput): Promise<SlotConfig> {
  const data = parseInput(await saveSchema(), input, SLOT_MESSAGES.invalid);
  await db()
    .insert(aiSlot)
    .values({ slot: data.slot, providerId: data.providerId, modelId: data.modelId, baseUrl: data.baseUrl })
    .onConflictDoUpdate({
      target: aiSlot.slot,
      set: { providerId: data.providerId, modelId: data.modelId, baseUrl: data.baseUrl, updatedAt: sql`(unixepoch())` },
    });
  const saved = await readSlot(data.slot);
  if (!saved) throw new ServiceException(`Slot "${data.slot}" disappeared after upsert`);
  return saved;
}
