// Memo service: the memo record, its reads and writes, and the helpers every view shares
// (search normaliser, date texts, icon rule, short web address). Hidden memos and image
// references are handed to their features through the vault and image ports.

import { asc, count, desc, eq, getTableColumns, ne, or } from "drizzle-orm";
import { RRule, rrulestr } from "rrule";
import { z } from "zod";
import { insertRows } from "../db/bulkInsert";
import { db, handleOf, type Db } from "../db/database";
import {
  INVALID_INPUT,
  NotFoundException,
  ValidationException,
  VaultException,
  type ValidationIssue,
} from "../db/errors";
import { edge, newId, node, nodeEmbedding, nodeTag, tag, type EdgeRecord, type NodeRecord, type TagRecord } from "../db/schema";
import { images, vault } from "../app/ports";
import { issuesOf } from "./validation";

export type { NodeRecord } from "../db/schema";

// ---------------------------------------------------------------------------------------------
// Inputs

export interface LocationInput {
  label?: string | null;
  lat: number;
  lng: number;
}

export interface FileReferenceInput {
  bookmark: string;
  path: string;
}

export interface CreateNodeInput {
  name: string;
  note?: string | null;
  /** New memos are always visible; hiding is a separate update. */
  hidden?: false;
  date?: Date | null;
  dateEnd?: Date | null;
  recurrenceRule?: string | null;
  url?: string | null;
  fileReference?: FileReferenceInput | null;
  location?: LocationInput | null;
  searchTerms?: string[];
}

/** The editable fields of a memo; a field left out (or undefined) is not changed. */
export interface NodeChanges {
  name?: string;
  note?: string | null;
  date?: Date | null;
  dateEnd?: Date | null;
  recurrenceRule?: string | null;
  url?: string | null;
  fileReference?: FileReferenceInput | null;
  location?: LocationInput | null;
  coverImageHash?: string | null;
  searchTerms?: string[];
}

export interface UpdateNodeInput extends NodeChanges {
  id: string;
  hidden?: boolean;
}

export interface StructuredRecurrence {
  freq: "YEARLY" | "MONTHLY" | "WEEKLY" | "DAILY";
  interval?: number | null;
  byMonth?: number[] | null;
  byMonthDay?: number[] | null;
  byWeekDay?: ("MO" | "TU" | "WE" | "TH" | "FR" | "SA" | "SU")[] | null;
  count?: number | null;
  until?: string | null;
}

export const NODE_MESSAGES = {
  createSummary: "Invalid node input",
  updateSummary: "Invalid node update",
  nameRequired: "Name is required",
  dateEndRequiresDate: "dateEnd requires date",
  dateEndBeforeDate: "dateEnd must be on or after date",
  ruleRequiresDate: "recurrenceRule requires date",
  ruleInvalid: "recurrenceRule must be a valid RFC 5545 RRULE",
  coverHash: "Cover image hash must be 64-char lowercase hex",
  noField: "Provide at least one field to update",
  hideStandalone: "Hiding a memo must be a standalone update",
  hideStandaloneIssue: "Cannot edit other fields while hiding",
  unhideStandalone: "Combine unhide with field edits in a separate update.",
  hiddenInTransaction: "A hidden memo cannot be changed as part of a larger write",
} as const;

// ---------------------------------------------------------------------------------------------
// Validation

export function isAbsoluteUrl(text: string): boolean {
  try {
    new URL(text);
    return true;
  } catch {
    return false;
  }
}

const nameRule = z
  .string({ error: (issue) => (issue.input === undefined ? NODE_MESSAGES.nameRequired : undefined) })
  .trim()
  .min(1, { error: NODE_MESSAGES.nameRequired });

const fieldRules = {
  note: z.string().nullable().optional(),
  date: z.date().nullable().optional(),
  dateEnd: z.date().nullable().optional(),
  recurrenceRule: z.string().nullable().optional(),
  url: z.string().trim().refine(isAbsoluteUrl).nullable().optional(),
  fileReference: z.object({ bookmark: z.string().min(1), path: z.string().min(1) }).nullable().optional(),
  location: z
    .object({
      label: z.string().nullable().optional(),
      lat: z.number().min(-90).max(90),
      lng: z.number().min(-180).max(180),
    })
    .nullable()
    .optional(),
  searchTerms: z.array(z.string()).optional(),
};

const createSchema = z.object({
  name: nameRule,
  hidden: z.literal(false).optional(),
  ...fieldRules,
});

const UPDATE_FIELDS = [
  "name",
  "note",
  "hidden",
  "date",
  "dateEnd",
  "recurrenceRule",
  "url",
  "fileReference",
  "location",
  "coverImageHash",
  "searchTerms",
] as const;

const updateSchema = z.object({
  id: z.string().min(1),
  name: nameRule.optional(),
  hidden: z.boolean().optional(),
  coverImageHash: z
    .string()
    .regex(/^[0-9a-f]{64}$/, { error: NODE_MESSAGES.coverHash })
    .nullable()
    .optional(),
  ...fieldRules,
});

interface TimeDescriptor {
  date: Date | null;
  dateEnd: Date | null;
  recurrenceRule: string | null;
}

/** The rules that tie the time fields together; values of the wrong type are left to the field rules. */
function timeIssues(time: TimeDescriptor): ValidationIssue[] {
  const issues: ValidationIssue[] = [];
  const date = time.date instanceof Date ? time.date : null;
  if (time.dateEnd instanceof Date) {
    if (!date) issues.push({ path: "dateEnd", message: NODE_MESSAGES.dateEndRequiresDate });
    else if (time.dateEnd.getTime() < date.getTime())
      issues.push({ path: "dateEnd", message: NODE_MESSAGES.dateEndBeforeDate });
  }
  if (typeof time.recurrenceRule === "string" && !date)
    issues.push({ path: "recurrenceRule", message: NODE_MESSAGES.ruleRequiresDate });
  return issues;
}

function ruleIssue(rule: unknown): ValidationIssue[] {
  return typeof rule === "string" && !isValidRule(rule) ? [{ path: "recurrenceRule", message: NODE_MESSAGES.ruleInvalid }] : [];
}

function fieldIssues(schema: z.ZodType, input: unknown): { data: unknown; issues: ValidationIssue[] } {
  const result = schema.safeParse(input, { error: () => INVALID_INPUT });
  return result.success ? { data: result.data, issues: [] } : { data: null, issues: issuesOf(result.error) };
}

function asRecord(input: unknown): Record<string, unknown> {
  return typeof input === "object" && input !== null ? (input as Record<string, unknown>) : {};
}

function validateCreate(input: unknown): z.output<typeof createSchema> {
  const raw = asRecord(input);
  const { data, issues } = fieldIssues(createSchema, input);
  issues.push(
    ...timeIssues({
      date: (raw.date as Date | null) ?? null,
      dateEnd: (raw.dateEnd as Date | null) ?? null,
      recurrenceRule: (raw.recurrenceRule as string | null) ?? null,
    }),
    ...ruleIssue(raw.recurrenceRule),
  );
  if (issues.length > 0) throw new ValidationException(NODE_MESSAGES.createSummary, issues);
  return data as z.output<typeof createSchema>;
}

function validateUpdate(input: unknown): z.output<typeof updateSchema> {
  const raw = asRecord(input);
  const { data, issues } = fieldIssues(updateSchema, input);
  issues.push(...ruleIssue(raw.recurrenceRule));
  if (!UPDATE_FIELDS.some((field) => raw[field] !== undefined)) issues.push({ path: "", message: NODE_MESSAGES.noField });
  if (issues.length > 0) throw new ValidationException(NODE_MESSAGES.updateSummary, issues);
  return data as z.output<typeof updateSchema>;
}

// ---------------------------------------------------------------------------------------------
// Reads

export async function getNode(id: string, tx?: Db): Promise<NodeRecord | null> {
  const rows = await handleOf(tx).select().from(node).where(eq(node.id, id)).limit(1);
  return rows[0] ?? null;
}

/** Every memo by name (binary order: upper case first); hidden ones only when asked. */
export async function listNodes(options: { includeHidden?: boolean } = {}): Promise<NodeRecord[]> {
  const includeHidden = options.includeHidden ?? true;
  const query = db().select().from(node);
  const filtered = includeHidden ? query : query.where(ne(node.hidden, true));
  return filtered.orderBy(asc(node.name), asc(node.id));
}

/** The number of memos (hidden ones only when asked), counted in SQLite. */
export async function countNodes(options: { includeHidden?: boolean } = {}): Promise<number> {
  const query = db().select({ n: count() }).from(node);
  const rows = await (options.includeHidden ?? true ? query : query.where(ne(node.hidden, true)));
  return rows[0]?.n ?? 0;
}

/** The memo created last (ties go to the first by name, as in `listNodes`); hidden ones only when asked. */
export async function newestNode(options: { includeHidden?: boolean } = {}): Promise<Pick<NodeRecord, "id" | "name" | "createdAt"> | null> {
  const query = db().select({ id: node.id, name: node.name, createdAt: node.createdAt }).from(node);
  const filtered = options.includeHidden ?? true ? query : query.where(ne(node.hidden, true));
  const rows = await filtered.orderBy(desc(node.createdAt), asc(node.name), asc(node.id)).limit(1);
  return rows[0] ?? null;
}

/** Every link, oldest first (ties in the same second kept in a stable order by id). */
export async function listEdges(tx?: Db): Promise<EdgeRecord[]> {
  return handleOf(tx).select().from(edge).orderBy(asc(edge.createdAt), asc(edge.id));
}

export async function listEdgesOfNode(nodeId: string): Promise<EdgeRecord[]> {
  return db()
    .select()
    .from(edge)
    .where(or(eq(edge.fromNodeId, nodeId), eq(edge.toNodeId, nodeId)))
    .orderBy(asc(edge.createdAt), asc(edge.id));
}

export async function listTagsOfNode(nodeId: string, tx?: Db): Promise<TagRecord[]> {
  return handleOf(tx)
    .select(getTableColumns(tag))
    .from(nodeTag)
    .innerJoin(tag, eq(tag.id, nodeTag.tagId))
    .where(eq(nodeTag.nodeId, nodeId))
    .orderBy(asc(tag.name), asc(tag.id));
}

/**
 * The tags of every memo, for the memo list: memo id to its tags by name; memos without tags
 * are absent. Two statements whatever the number of memos (the assignments, then the tags),
 * rather than one join: the join would repeat every tag's columns once per assignment, and the
 * bridge's rows and their decoding grow with it. Each tag is one shared record.
 */
export async function listTagsOfAllNodes(): Promise<Map<string, TagRecord[]>> {
  const assignments = await db().select({ nodeId: nodeTag.nodeId, tagId: nodeTag.tagId }).from(nodeTag);
  const tags = await db().select().from(tag).orderBy(asc(tag.name), asc(tag.id));
  const rank = new Map<string, number>();
  tags.forEach((record, index) => rank.set(record.id, index));
  const byNode = new Map<string, TagRecord[]>();
  for (const { nodeId, tagId } of assignments) {
    const index = rank.get(tagId);
    if (index === undefined) continue;
    const list = byNode.get(nodeId);
    if (list) list.push(tags[index]);
    else byNode.set(nodeId, [tags[index]]);
  }
  for (const list of byNode.values()) if (list.length > 1) list.sort((a, b) => rank.get(a.id)! - rank.get(b.id)!);
  return byNode;
}

// ---------------------------------------------------------------------------------------------
// Writes

function locationColumns(location: LocationInput | null) {
  return location
    ? { locationLabel: trimOrNull(location.label), locationLat: location.lat, locationLng: location.lng }
    : { locationLabel: null, locationLat: null, locationLng: null };
}

function fileColumns(ref: FileReferenceInput | null) {
  return ref ? { fileBookmark: ref.bookmark, filePath: ref.path } : { fileBookmark: null, filePath: null };
}

function insertValues(input: CreateNodeInput) {
  const valid = validateCreate(input);
  return {
    name: valid.name,
    note: valid.note ?? null,
    hidden: false,
    date: valid.date ?? null,
    dateEnd: valid.dateEnd ?? null,
    recurrenceRule: valid.recurrenceRule ?? null,
    url: valid.url ?? null,
    ...fileColumns(valid.fileReference ?? null),
    ...locationColumns(valid.location ?? null),
    searchTerms: normalizeSearchTerms(valid.searchTerms),
  };
}

/** Creates a memo; given a transaction handle, inside that transaction. */
export async function createNode(input: CreateNodeInput, tx?: Db): Promise<NodeRecord> {
  const [row] = await handleOf(tx).insert(node).values(insertValues(input)).returning();
  return row;
}

/**
 * Creates many memos with a few statements instead of one per memo (every statement is a round
 * trip through the host's bridge). Each input is validated as `createNode` does, all of them
 * before anything is written; `createdAt` gives a memo its creation time instead of now.
 * Answers the new ids in the order of the inputs.
 */
export async function createNodes(
  inputs: readonly (CreateNodeInput & { createdAt?: Date })[],
  tx?: Db,
): Promise<string[]> {
  const now = new Date();
  const rows = inputs.map(({ createdAt, ...input }) => ({ ...insertValues(input), id: newId(), createdAt: createdAt ?? now }));
  await insertRows(handleOf(tx), node, rows);
  return rows.map((row) => row.id);
}

function changesOf(valid: z.output<typeof updateSchema>): NodeChanges {
  const changes: NodeChanges = {};
  for (const field of UPDATE_FIELDS) {
    if (field === "hidden") continue;
    const value = valid[field];
    if (value !== undefined) (changes as Record<string, unknown>)[field] = value;
  }
  if (changes.searchTerms !== undefined) changes.searchTerms = normalizeSearchTerms(changes.searchTerms);
  return changes;
}

/**
 * Updates a memo. Given a transaction handle, the update runs inside that transaction and only
 * on a visible memo (a hidden one fails with "editWhileHidden": its payload belongs to the
 * vault), and the image references of a changed note or cover are left to the caller, who
 * brings them up to date after the commit (`images.get().noteChanged` / `coverChanged`).
 */
export async function updateNode(input: UpdateNodeInput, tx?: Db): Promise<NodeRecord> {
  const valid = validateUpdate(input);
  const { id } = valid;
  const changes = changesOf(valid);
  const editsFields = Object.keys(changes).length > 0;

  let row = await getNode(id, tx);
  if (!row) throw new NotFoundException("node", id);
  if (tx && (row.hidden || valid.hidden !== undefined))
    throw new VaultException("editWhileHidden", NODE_MESSAGES.hiddenInTransaction);

  if (row.hidden || valid.hidden === true) {
    await vault.get().store.upgradeLegacyPayloads();
    row = await getNode(id);
    if (!row) throw new NotFoundException("node", id);
  }

  if (row.hidden) {
    if (valid.hidden === false) {
      if (editsFields) throw new VaultException("editWhileHidden", NODE_MESSAGES.unhideStandalone);
      return vault.get().store.unhide(id);
    }
    if (editsFields) return vault.get().store.editHidden(id, changes);
    return vault.get().store.readHidden(row);
  }

  if (valid.hidden === true) {
    if (editsFields)
      throw new ValidationException(NODE_MESSAGES.hideStandalone, [
        { path: "hidden", message: NODE_MESSAGES.hideStandaloneIssue },
      ]);
    return vault.get().store.hide(id);
  }

  const merged = timeIssues({
    date: changes.date !== undefined ? changes.date : row.date,
    dateEnd: changes.dateEnd !== undefined ? changes.dateEnd : row.dateEnd,
    recurrenceRule: changes.recurrenceRule !== undefined ? changes.recurrenceRule : row.recurrenceRule,
  });
  if (merged.length > 0) throw new ValidationException(NODE_MESSAGES.updateSummary, merged);

  const set: Partial<typeof node.$inferInsert> = {};
  if (changes.name !== undefined) set.name = changes.name;
  if (changes.note !== undefined) set.note = changes.note;
  if (changes.url !== undefined) set.url = changes.url;
  if (changes.date !== undefined) set.date = changes.date;
  if (changes.dateEnd !== undefined) set.dateEnd = changes.dateEnd;
  if (changes.recurrenceRule !== undefined) set.recurrenceRule = changes.recurrenceRule;
  if (changes.fileReference !== undefined) Object.assign(set, fileColumns(changes.fileReference));
  if (changes.location !== undefined) Object.assign(set, locationColumns(changes.location));
  if (changes.coverImageHash !== undefined) set.coverImageHash = changes.coverImageHash;
  if (changes.searchTerms !== undefined) set.searchTerms = changes.searchTerms;

  // `hidden: false` on a visible memo is the only input that leaves nothing to write.
  if (Object.keys(set).length === 0) return row;

  const [updated] = await handleOf(tx).update(node).set(set).where(eq(node.id, id)).returning();
  if (!updated) throw new NotFoundException("node", id);
  if (tx) return updated;

  if (changes.note !== undefined) await images.get().noteChanged(id, changes.note);
  if (changes.coverImageHash !== undefined)
    await images.get().coverChanged(id, row.coverImageHash, changes.coverImageHash);
  return updated;
}

/** Deletes a memo; given a transaction handle, inside it, and the vault's clean-up of hidden
 *  payloads (`vault.get().store.afterNodeDeleted`) is left to the caller after the commit. */
export async function deleteNode(id: string, tx?: Db): Promise<string> {
  const rows = await handleOf(tx).delete(node).where(eq(node.id, id)).returning({ id: node.id });
  if (rows.length === 0) throw new NotFoundException("node", id);
  if (tx) return rows[0].id;
  await vault.get().store.afterNodeDeleted(id);
  return rows[0].id;
}

export async function deleteNodeEmbeddings(nodeId: string): Promise<void> {
  await db().delete(nodeEmbedding).where(eq(nodeEmbedding.nodeId, nodeId));
}

// ---------------------------------------------------------------------------------------------
// Helpers

export const MAX_SEARCH_TERMS = 30;
export const MAX_SEARCH_TERM_LENGTH = 100;

/** Trimmed, cut to 100 characters, empty and case-insensitive repeats dropped, at most 30. */
export function normalizeSearchTerms(terms?: readonly unknown[] | null): string[] {
  if (!terms) return [];
  const kept: string[] = [];
  const seen = new Set<string>();
  for (const term of terms) {
    if (kept.length >= MAX_SEARCH_TERMS) break;
    if (typeof term !== "string") continue;
    const cut = term.trim().slice(0, MAX_SEARCH_TERM_LENGTH);
    if (!cut) continue;
    const key = cut.toLowerCase();
    if (seen.has(key)) continue;
    seen.add(key);
    kept.push(cut);
  }
  return kept;
}

export function trimOrNull(text?: string | null): string | null {
  if (typeof text !== "string") return null;
  const trimmed = text.trim();
  return trimmed ? trimmed : null;
}

/** The form in which every search of the interface compares texts: no diacritics, lower case. */
export function normalizeForSearch(text: string): string {
  return text.normalize("NFD").replace(/\p{Diacritic}/gu, "").toLowerCase();
}

function utcStamp(date: Date): string {
  const pad = (n: number) => String(n).padStart(2, "0");
  return (
    `${date.getUTCFullYear()}${pad(date.getUTCMonth() + 1)}${pad(date.getUTCDate())}` +
    `T${pad(date.getUTCHours())}${pad(date.getUTCMinutes())}${pad(date.getUTCSeconds())}Z`
  );
}

/**
 * RRULE text of a structured recurrence. An empty list (no weekday chosen) constrains nothing
 * and is left out: "BYDAY=" alone is no rule. A count below 1 or an `until` that is no
 * readable date throws rather than being dropped, which would turn a bounded rule into an
 * endless one.
 */
export function recurrenceToRule(recurrence: StructuredRecurrence): string {
  const parts = [`FREQ=${recurrence.freq}`, `INTERVAL=${recurrence.interval ?? 1}`];
  const list = (name: string, values: readonly (number | string)[] | null | undefined) => {
    if (values && values.length > 0) parts.push(`${name}=${values.join(",")}`);
  };
  list("BYMONTH", recurrence.byMonth);
  list("BYMONTHDAY", recurrence.byMonthDay);
  list("BYDAY", recurrence.byWeekDay);
  if (recurrence.count !== null && recurrence.count !== undefined) {
    if (!Number.isInteger(recurrence.count) || recurrence.count < 1)
      throw new ValidationException(INVALID_INPUT, [{ path: "count", message: INVALID_INPUT }]);
    parts.push(`COUNT=${recurrence.count}`);
  }
  if (recurrence.until !== null && recurrence.until !== undefined) {
    const until = new Date(recurrence.until);
    if (Number.isNaN(until.getTime()))
      throw new ValidationException(INVALID_INPUT, [{ path: "until", message: INVALID_INPUT }]);
    parts.push(`UNTIL=${utcStamp(until)}`);
  }
  return `RRULE:${parts.join(";")}`;
}

const RULE_NUMBER_LISTS = ["bysetpos", "bymonth", "bymonthday", "byyearday", "byweekno", "byhour", "byminute", "bysecond"];

/**
 * Whether the text is one RRULE ("RRULE:" prefix optional). The recurrence library's parser is
 * lax (it takes a rule without FREQ, an unknown frequency, "COUNT=abc" or "BYDAY=XX" and fails
 * later), so the parsed options are checked as well.
 */
export function isValidRule(text: string): boolean {
  if (typeof text !== "string") return false;
  const body = text.trim().replace(/^RRULE:/i, "");
  if (!body || /[\r\n]/.test(body)) return false;
  let options: Record<string, unknown>;
  try {
    options = RRule.parseString(body) as Record<string, unknown>;
  } catch {
    return false;
  }
  if (typeof options.freq !== "number") return false;
  for (const key of ["interval", "count", "wkst"]) {
    const value = options[key];
    if (value === undefined || value === null) continue;
    if (key === "wkst") {
      if (typeof value !== "object" && typeof value !== "number") return false;
      continue;
    }
    // A rule needs one occurrence at least: INTERVAL=0 and COUNT=0 have none.
    if (!Number.isInteger(value) || (value as number) < 1) return false;
  }
  for (const key of RULE_NUMBER_LISTS) {
    const value = options[key];
    if (value === undefined || value === null) continue;
    const list = Array.isArray(value) ? value : [value];
    if (!list.every((n) => Number.isInteger(n))) return false;
  }
  const weekdays = options.byweekday;
  if (weekdays !== undefined && weekdays !== null) {
    const list = Array.isArray(weekdays) ? weekdays : [weekdays];
    if (list.some((day) => day === null || day === undefined)) return false;
  }
  if (options.until !== undefined && options.until !== null) {
    if (!(options.until instanceof Date) || Number.isNaN(options.until.getTime())) return false;
  }
  try {
    new RRule({ ...options, dtstart: new Date(0) }).toString();
  } catch {
    return false;
  }
  return true;
}

/** DD/MM/YYYY in local time. */
export function formatDate(date: Date): string {
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${pad(date.getDate())}/${pad(date.getMonth() + 1)}/${String(date.getFullYear()).padStart(4, "0")}`;
}

function describeRule(rule: string, start: Date): string {
  if (!isValidRule(rule)) return "(custom recurrence)";
  try {
    return rrulestr(rule.trim(), { dtstart: start }).toText();
  } catch {
    return "(custom recurrence)";
  }
}

/** "05/03/2025", "05/03/2025 → 06/03/2025", then " · every week on Monday" with a rule; "" without a date. */
export function describeMemoTime(time: {
  date: Date | null | undefined;
  dateEnd?: Date | null;
  recurrenceRule?: string | null;
}): string {
  const { date, dateEnd, recurrenceRule } = time;
  if (!date) return "";
  let text = formatDate(date);
  if (dateEnd && dateEnd.getTime() > date.getTime()) text += ` → ${formatDate(dateEnd)}`;
  if (recurrenceRule) text += ` · ${describeRule(recurrenceRule, date)}`;
  return text;
}

export type MemoIcon = "mapPin" | "video" | "youtube" | "briefcase" | "globe" | "memo";

function hostOf(url: string): string | null {
  try {
    const host = new URL(url).hostname.toLowerCase();
    return host || null;
  } catch {
    return null;
  }
}

const onSite = (host: string, domain: string) => host === domain || host.endsWith(`.${domain}`);

export function memoIconFor(memo: {
  url?: string | null;
  tagNames?: readonly string[] | null;
  locationLabel?: string | null;
}): MemoIcon {
  const tags = (memo.tagNames ?? []).map((name) => name.toLowerCase());
  const has = (name: string) => tags.includes(name);
  if ((memo.locationLabel ?? "").trim() || has("place") || has("restaurant")) return "mapPin";

  const url = memo.url ?? "";
  const host = url ? hostOf(url) : null;
  if (host) {
    if (onSite(host, "youtube.com") || onSite(host, "youtu.be"))
      return url.toLowerCase().includes("/watch") || has("video") ? "video" : "youtube";
    if (/^maps\.google\./.test(host) || host === "maps.app.goo.gl" || onSite(host, "openstreetmap.org")) return "mapPin";
    if (onSite(host, "linkedin.com") || host.includes("careers.") || host.includes("jobs.")) return "briefcase";
  }

  if (has("video")) return "video";
  if (tags.some((name) => name.includes("youtube"))) return "youtube";
  if (has("company") || has("job") || has("employer")) return "briefcase";
  return url ? "globe" : "memo";
}

/** Host (without a leading "www.") and path, the path left out when it is "/"; null when unparsable. */
export function shortUrl(url: string): string | null {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return null;
  }
  const host = parsed.hostname.replace(/^www\./i, "");
  return parsed.pathname === "/" ? host : `${host}${parsed.pathname}`;
}
