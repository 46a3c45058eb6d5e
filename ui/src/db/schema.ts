// Typed declarations of the workspace database's thirteen tables. The database itself is built
// by the host's migrations (the SQL files in /migrations); these declarations only have to
// agree with them. Plain indexes and CHECK constraints live in the database alone.

import { sql, type SQL } from "drizzle-orm";
import {
  customType,
  integer,
  primaryKey,
  real,
  sqliteTable,
  text,
  uniqueIndex,
} from "drizzle-orm/sqlite-core";

// ---------------------------------------------------------------------------------------------
// Value mapping

/** A date-time kept as whole Unix seconds: sub-second precision is dropped on every write. */
export const unixTime = customType<{ data: Date; driverData: number }>({
  dataType() {
    return "integer";
  },
  toDriver(value) {
    return Math.floor(value.getTime() / 1000);
  },
  fromDriver(value) {
    return new Date(Number(value) * 1000);
  },
});

/** An integer flag that reads true only for exactly 1 (a stray 2 is not "hidden"). */
export const strictFlag = customType<{ data: boolean; driverData: number }>({
  dataType() {
    return "integer";
  },
  toDriver(value) {
    return value ? 1 : 0;
  },
  fromDriver(value) {
    return Number(value) === 1;
  },
});

/**
 * Reads a stored list of search terms. One damaged value must not fail every read of the
 * memo table, so anything that is not a JSON array reads as an empty list (logged without
 * its content); non-text entries are dropped.
 */
export function readTextList(value: unknown): string[] {
  if (typeof value !== "string") return [];
  let parsed: unknown;
  try {
    parsed = JSON.parse(value);
  } catch {
    console.warn(`[nodeService] unreadable search_terms value (${value.length} chars) read as empty`);
    return [];
  }
  if (!Array.isArray(parsed)) {
    console.warn(`[nodeService] search_terms value is not a list (${value.length} chars), read as empty`);
    return [];
  }
  return parsed.filter((term): term is string => typeof term === "string");
}

/** A list of texts kept as its JSON text. */
export const jsonTextList = customType<{ data: string[]; driverData: string }>({
  dataType() {
    return "text";
  },
  toDriver(value) {
    return JSON.stringify(value);
  },
  fromDriver(value) {
    return readTextList(value);
  },
});

const UNIXEPOCH: SQL = sql`(unixepoch())`;

/** A new random identifier: a version 4 UUID in lower-case canonical text. */
export function newId(): string {
  return crypto.randomUUID();
}

/**
 * Any 8-4-4-4-12 hexadecimal text. The seeded rows' fixed ids are not all strict RFC 4122
 * UUIDs (their variant digit varies), so id checks accept this wider form.
 */
export const ID_PATTERN = /^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$/;

export function isIdText(value: unknown): value is string {
  return typeof value === "string" && ID_PATTERN.test(value);
}

const createdAt = () => unixTime("created_at").notNull().default(UNIXEPOCH);
/** `updated_at` that every update statement moves to the interface's clock unless it sets it. */
const updatedAt = () =>
  unixTime("updated_at")
    .notNull()
    .default(UNIXEPOCH)
    .$onUpdate(() => new Date());
const recordId = () => text("id").primaryKey().$defaultFn(newId);

// ---------------------------------------------------------------------------------------------
// Tables

export const image = sqliteTable("image", {
  hash: text("hash").primaryKey(),
  ext: text("ext").notNull(),
  byteSize: integer("byte_size").notNull(),
  createdAt: createdAt(),
});

export const node = sqliteTable("node", {
  id: recordId(),
  createdAt: createdAt(),
  updatedAt: updatedAt(),
  name: text("name").notNull(),
  note: text("note"),
  hidden: strictFlag("hidden").notNull().default(false),
  date: unixTime("date"),
  url: text("url"),
  locationLabel: text("location_label"),
  locationLat: real("location_lat"),
  locationLng: real("location_lng"),
  encryptedPayload: text("encrypted_payload"),
  coverImageHash: text("cover_image_hash").references(() => image.hash),
  dateEnd: unixTime("date_end"),
  recurrenceRule: text("recurrence_rrule"),
  searchTerms: jsonTextList("search_terms").notNull().default(sql`'[]'`),
  fileBookmark: text("file_bookmark"),
  filePath: text("file_path"),
});

export const edgeType = sqliteTable("edge_type", {
  id: recordId(),
  createdAt: createdAt(),
  updatedAt: updatedAt(),
  name: text("name").notNull(),
  colorHex: text("color_hex").notNull(),
  description: text("description"),
});

export const edge = sqliteTable(
  "edge",
  {
    id: recordId(),
    createdAt: createdAt(),
    updatedAt: updatedAt(),
    fromNodeId: text("from_node_id")
      .notNull()
      .references(() => node.id, { onDelete: "cascade" }),
    toNodeId: text("to_node_id")
      .notNull()
      .references(() => node.id, { onDelete: "cascade" }),
    edgeTypeId: text("edge_type_id")
      .notNull()
      .references(() => edgeType.id, { onDelete: "cascade" }),
  },
  (t) => [uniqueIndex("edge_from_node_id_to_node_id_edge_type_id_unique").on(t.fromNodeId, t.toNodeId, t.edgeTypeId)],
);

export const tag = sqliteTable("tag", {
  id: recordId(),
  createdAt: createdAt(),
  updatedAt: updatedAt(),
  name: text("name").notNull(),
  colorHex: text("color_hex").notNull(),
  description: text("description"),
});

export const nodeTag = sqliteTable(
  "node_tag",
  {
    nodeId: text("node_id")
      .notNull()
      .references(() => node.id, { onDelete: "cascade" }),
    tagId: text("tag_id")
      .notNull()
      .references(() => tag.id, { onDelete: "cascade" }),
    createdAt: createdAt(),
    updatedAt: updatedAt(),
  },
  (t) => [primaryKey({ columns: [t.nodeId, t.tagId] })],
);

export const impliedTag = sqliteTable(
  "implied_tag",
  {
    tagId: text("tag_id")
      .notNull()
      .references(() => tag.id, { onDelete: "cascade" }),
    impliedId: text("implied_id")
      .notNull()
      .references(() => tag.id, { onDelete: "cascade" }),
    createdAt: createdAt(),
    updatedAt: updatedAt(),
  },
  (t) => [primaryKey({ columns: [t.tagId, t.impliedId] })],
);

export const nodeEmbedding = sqliteTable(
  "node_embedding",
  {
    nodeId: text("node_id")
      .notNull()
      .references(() => node.id, { onDelete: "cascade" }),
    embedderId: text("embedder_id").notNull(),
    dimensions: integer("dimensions").notNull(),
    vectorBase64: text("vector_base64").notNull(),
    createdAt: createdAt(),
    updatedAt: updatedAt(),
  },
  (t) => [primaryKey({ columns: [t.nodeId, t.embedderId] })],
);

export const aiSlot = sqliteTable("ai_slot", {
  slot: text("slot").primaryKey(),
  providerId: text("provider_id").notNull(),
  modelId: text("model_id").notNull(),
  baseUrl: text("base_url"),
  createdAt: createdAt(),
  updatedAt: updatedAt(),
});

export const appSetting = sqliteTable("app_setting", {
  key: text("key").primaryKey().notNull(),
  value: text("value").notNull(),
});

export const vault = sqliteTable("vault", {
  id: integer("id").primaryKey().notNull(),
  kdfSalt: text("kdf_salt").notNull(),
  kdfParams: text("kdf_params").notNull(),
  wrappedMek: text("wrapped_mek").notNull(),
  createdAt: createdAt(),
  updatedAt: updatedAt(),
});

export const NODE_IMAGE_SOURCES = ["cover", "markdown"] as const;
export type NodeImageSource = (typeof NODE_IMAGE_SOURCES)[number];

export const nodeImage = sqliteTable(
  "node_image",
  {
    nodeId: text("node_id")
      .notNull()
      .references(() => node.id, { onDelete: "cascade" }),
    hash: text("hash")
      .notNull()
      .references(() => image.hash, { onDelete: "cascade" }),
    source: text("source", { enum: NODE_IMAGE_SOURCES }).notNull(),
    createdAt: createdAt(),
  },
  (t) => [primaryKey({ columns: [t.nodeId, t.hash, t.source] })],
);

/** Queue times are plain milliseconds, set by the queue itself; no defaults. */
export const draftQueue = sqliteTable("draft_queue", {
  id: text("id").primaryKey().notNull(),
  payload: text("payload").notNull(),
  queuedAt: integer("queued_at").notNull(),
  updatedAt: integer("updated_at").notNull(),
});

export const schema = {
  node,
  edge,
  edgeType,
  tag,
  nodeTag,
  impliedTag,
  nodeEmbedding,
  aiSlot,
  appSetting,
  vault,
  image,
  nodeImage,
  draftQueue,
};

// ---------------------------------------------------------------------------------------------
// Records

export type NodeRecord = typeof node.$inferSelect;
export type EdgeRecord = typeof edge.$inferSelect;
export type EdgeTypeRecord = typeof edgeType.$inferSelect;
export type TagRecord = typeof tag.$inferSelect;
export type NodeTagRecord = typeof nodeTag.$inferSelect;
export type ImpliedTagRecord = typeof impliedTag.$inferSelect;
export type NodeEmbeddingRecord = typeof nodeEmbedding.$inferSelect;
export type AiSlotRecord = typeof aiSlot.$inferSelect;
export type AppSettingRecord = typeof appSetting.$inferSelect;
export type VaultRecord = typeof vault.$inferSelect;
export type ImageRecord = typeof image.$inferSelect;
export type NodeImageRecord = typeof nodeImage.$inferSelect;
export type DraftQueueRecord = typeof draftQueue.$inferSelect;
