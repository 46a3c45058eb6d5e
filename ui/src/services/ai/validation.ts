// The gate every proposed draft passes before a review sees it: the answer is parsed against the
// record shape (unknown members dropped), then checked against the user's current vocabulary and
// the draft's own rules. A validator never repairs an answer: it answers the parsed record or
// raises one exception listing every problem. It reads no database: callers pass fresh pools.

import { z } from "../../core/validator";
import { isValidRule } from "../node.service";
import type { DraftClassification, EditDraft, ProposedEdgeType, ProposedTag } from "./classifierTypes";
import { AiSchemaException, AiVocabularyException, type SchemaIssue } from "./errors";

export const DRAFT_SHAPE_MESSAGE = "AI classification response did not match the expected shape";
export const DRAFT_VOCABULARY_MESSAGE = "AI classification produced values outside the user vocabulary";
export const EDIT_SHAPE_MESSAGE = "Edit draft did not match the expected shape";
export const EDIT_VOCABULARY_MESSAGE = "Edit draft contained values outside the user vocabulary";

export const FIELD_MESSAGES = {
  url: "must be a valid URL (or null to clear it)",
  date: "must be a parseable ISO 8601 date-time (or null to clear it)",
  recurrenceRule: "must be a valid RFC 5545 RRULE (or null to clear it)",
  endWithoutDate: "dateEnd requires the memo to have a date",
  endBeforeDate: "dateEnd must be on or after date",
  ruleWithoutDate: "recurrenceRule requires the memo to have a date",
} as const;

export type Violation =
  | { kind: "unknownTagId"; tagId: string; tempId: string }
  | { kind: "unknownNodeId"; nodeId: string }
  | { kind: "updatesOnUnmatchedNode"; tempId: string }
  | { kind: "duplicateTempId"; tempId: string }
  | { kind: "noPrimary" }
  | { kind: "multiplePrimary"; tempIds: string[] }
  | { kind: "unknownEdgeTypeId"; edgeTypeId: string }
  | { kind: "unresolvedTempId"; tempId: string }
  | { kind: "duplicateVocabTempId"; tempId: string }
  | { kind: "selfImpliedTag"; tempId: string }
  | { kind: "unknownImpliedTagId"; impliedTagId: string; proposedTagTempId: string }
  | { kind: "cyclicImpliedTag"; tempIds: string[] }
  | { kind: "deleteOutsideSelection"; memoId: string }
  | { kind: "duplicateMemoDelete"; memoId: string }
  | { kind: "editOnDeletedMemo"; memoId: string }
  | { kind: "unknownTagIdForMemo"; tagId: string; memoId: string }
  | { kind: "invalidFieldEdit"; memoId: string; field: string; message: string }
  | { kind: "linkOnDeletedMemo"; memoId: string }
  | { kind: "selfLink"; memoId: string }
  | { kind: "unknownLinkId"; linkId: string }
  | { kind: "emptyEditDraft" };

/** The vocabulary a classification draft is checked against. */
export interface DraftPools {
  tagIds: ReadonlySet<string>;
  edgeTypeIds: ReadonlySet<string>;
  /** Visible memos only: a hidden memo is never a valid match or link end. */
  knownNodeIds: ReadonlySet<string>;
}

/** The stored time fields of a memo being edited. */
export interface NodeTime {
  date: Date | null;
  dateEnd: Date | null;
  recurrenceRule: string | null;
}

export interface EditDraftPools {
  tagIds: ReadonlySet<string>;
  edgeTypeIds: ReadonlySet<string>;
  visibleNodeIds: ReadonlySet<string>;
  existingLinkIds: ReadonlySet<string>;
  nodeTimeById?: ReadonlyMap<string, NodeTime>;
  /** When given, the only memos that may be deleted. */
  deletableMemoIds?: ReadonlySet<string>;
}

// ---------------------------------------------------------------------------------------------
// Record shapes.

const id = z.string().min(1);
const trimmedName = z.string().trim().min(1);
const text = z.string().nullable();
const location = z.object({
  label: z.string().min(1),
  lat: z.number().min(-90).max(90),
  lng: z.number().min(-180).max(180),
});
const fileReference = z.object({ bookmark: id, path: id });

const recurrence = z.object({
  freq: z.enum(["YEARLY", "MONTHLY", "WEEKLY", "DAILY"]),
  interval: z.number().int().min(1).nullable().optional(),
  byMonth: z.array(z.number().int().min(1).max(12)).nullable().optional(),
  byMonthDay: z.array(z.number().int().min(1).max(31)).nullable().optional(),
  byWeekDay: z.array(z.enum(["MO", "TU", "WE", "TH", "FR", "SA", "SU"])).nullable().optional(),
  count: z.number().int().min(1).nullable().optional(),
  until: z.string().nullable().optional(),
});

const proposedUpdates = z.object({
  note: text,
  url: text,
  date: text,
  dateEnd: text,
  recurrence: recurrence.nullable(),
  location: location.nullable(),
  addSearchTerms: z.array(z.string()),
});

const proposedNode = z.object({
  tempId: id,
  isPrimary: z.boolean(),
  name: trimmedName,
  note: text,
  date: text,
  dateEnd: text,
  recurrence: recurrence.nullable(),
  url: text,
  location: location.nullable(),
  searchTerms: z.array(z.string()),
  proposedTagIds: z.array(id),
  matchedExistingNodeId: id.nullable(),
  proposedUpdates: proposedUpdates.nullable().optional(),
  rationale: text,
  fileReference: fileReference.nullable().optional(),
});

const nodeRef = z.discriminatedUnion("kind", [
  z.object({ kind: z.literal("temp"), tempId: id }),
  z.object({ kind: z.literal("existing"), nodeId: id }),
]);

const proposedEdge = z.object({ fromRef: nodeRef, toRef: nodeRef, edgeTypeId: id, rationale: text });

export const proposedTagShape = z.object({
  tempId: id,
  name: trimmedName,
  description: text,
  impliesTagIds: z.array(id),
});

export const proposedEdgeTypeShape = z.object({ tempId: id, name: trimmedName, description: text });

export const draftShape = z.object({
  proposedNodes: z.array(proposedNode),
  proposedEdges: z.array(proposedEdge),
  proposedTags: z.array(proposedTagShape).optional(),
  proposedEdgeTypes: z.array(proposedEdgeTypeShape).optional(),
  vocabularyGapLikely: z.boolean().optional(),
});

const memoEditSet = z.object({
  name: trimmedName.optional(),
  note: text.optional(),
  url: text.optional(),
  date: text.optional(),
  dateEnd: text.optional(),
  recurrenceRule: text.optional(),
  location: z
    .object({ label: z.string().nullable().optional(), lat: z.number().min(-90).max(90), lng: z.number().min(-180).max(180) })
    .nullable()
    .optional(),
  fileReference: fileReference.nullable().optional(),
});

const memoEdit = z.object({
  memoId: id,
  addTagIds: z.array(id),
  removeTagIds: z.array(id),
  addSearchTerms: z.array(z.string()),
  removeSearchTerms: z.array(z.string()),
  set: memoEditSet.optional(),
});

export const editDraftShape = z.object({
  memoEdits: z.array(memoEdit),
  addLinks: z.array(z.object({ fromMemoId: id, toMemoId: id, edgeTypeId: id, rationale: text })),
  removeLinks: z.array(z.object({ linkId: id })),
  deleteMemos: z.array(z.object({ memoId: id, rationale: text })).optional(),
  rationale: text,
  proposedTags: z.array(proposedTagShape).optional(),
  proposedEdgeTypes: z.array(proposedEdgeTypeShape).optional(),
});

// The hand-written records and the parsed shapes must agree.
type Agrees<A, B> = [A] extends [B] ? ([B] extends [A] ? true : never) : never;
const draftAgrees: Agrees<z.infer<typeof draftShape>, DraftClassification> = true;
const editAgrees: Agrees<z.infer<typeof editDraftShape>, EditDraft> = true;
void draftAgrees;
void editAgrees;

export function issuesOf(error: z.ZodError): SchemaIssue[] {
  return error.issues.map((issue) => ({ path: issue.path.map(String).join("."), message: issue.message }));
}

/** A model's answer larger than this is refused (a real draft is a few kilobytes). */
export const MAX_ANSWER_BYTES = 1_000_000;
/** A draft proposing more memos than this is refused (a real one proposes a handful). */
export const MAX_PROPOSED_MEMOS = 200;

export const BOUND_MESSAGES = {
  tooLarge: (bytes: number) => `The model's answer is too large (${(bytes / 1_000_000).toFixed(1)} MB; at most ${MAX_ANSWER_BYTES / 1_000_000} MB)`,
  tooManyMemos: (count: number) => `The model proposed ${count} memos; a draft holds at most ${MAX_PROPOSED_MEMOS}`,
};

/**
 * Model output is outside input: an answer of unbounded size would be kept in the queue, saved
 * and drawn on the Drafts page. One far above any real answer fails as an unexpected response.
 */
export function boundModelAnswer(answer: unknown): void {
  const proposed = (answer as { proposedNodes?: unknown } | null)?.proposedNodes;
  if (Array.isArray(proposed) && proposed.length > MAX_PROPOSED_MEMOS)
    throw new AiSchemaException(BOUND_MESSAGES.tooManyMemos(proposed.length), null, []);
  const bytes = new TextEncoder().encode(JSON.stringify(answer) ?? "").length;
  if (bytes > MAX_ANSWER_BYTES) throw new AiSchemaException(BOUND_MESSAGES.tooLarge(bytes), null, []);
}

/** The answer parsed against a record shape, or the shape exception with every issue. */
export function parseShape<T>(shape: z.ZodType<T>, answer: unknown, message: string): T {
  const parsed = shape.safeParse(answer);
  if (!parsed.success) throw new AiSchemaException(message, answer, issuesOf(parsed.error));
  return parsed.data;
}

/** The shape check alone (agents' drafts are checked before their vocabulary is read). */
export function parseDraftShape(answer: unknown): DraftClassification {
  return parseShape(draftShape, answer, DRAFT_SHAPE_MESSAGE);
}

export function parseEditDraftShape(answer: unknown): EditDraft {
  return parseShape(editDraftShape, answer, EDIT_SHAPE_MESSAGE);
}

// ---------------------------------------------------------------------------------------------
// Vocabulary proposed in the same answer.

type Mark = "onPath" | "finished";

/** Appends the violations of proposed tags and link types (shared by both validators). */
export function checkProposedVocabulary(
  proposedTags: readonly ProposedTag[] | undefined,
  proposedEdgeTypes: readonly ProposedEdgeType[] | undefined,
  tagIds: ReadonlySet<string>,
  violations: Violation[],
): void {
  const tags = proposedTags ?? [];
  const seen = new Set<string>();
  for (const item of [...tags, ...(proposedEdgeTypes ?? [])]) {
    if (seen.has(item.tempId)) violations.push({ kind: "duplicateVocabTempId", tempId: item.tempId });
    seen.add(item.tempId);
  }

  const proposed = new Set(tags.map((t) => t.tempId));
  const graph = new Map<string, string[]>();
  for (const tag of tags) {
    const targets = graph.get(tag.tempId) ?? [];
    graph.set(tag.tempId, targets);
    for (const implied of tag.impliesTagIds) {
      if (implied === tag.tempId) {
        violations.push({ kind: "selfImpliedTag", tempId: tag.tempId });
        continue;
      }
      const isProposed = proposed.has(implied);
      if (!isProposed && !tagIds.has(implied))
        violations.push({ kind: "unknownImpliedTagId", impliedTagId: implied, proposedTagTempId: tag.tempId });
      if (isProposed) targets.push(implied);
    }
  }

  const cycle = firstCycle(
    tags.map((t) => t.tempId),
    graph,
  );
  if (cycle) violations.push({ kind: "cyclicImpliedTag", tempIds: cycle });
}

/** Depth-first with an explicit stack; the first edge back onto the current path gives the cycle. */
function firstCycle(starts: readonly string[], graph: ReadonlyMap<string, readonly string[]>): string[] | null {
  const marks = new Map<string, Mark>();
  for (const start of starts) {
    if (marks.has(start)) continue;
    const stack: { id: string; next: number }[] = [{ id: start, next: 0 }];
    marks.set(start, "onPath");
    while (stack.length > 0) {
      const top = stack[stack.length - 1];
      const targets = graph.get(top.id) ?? [];
      if (top.next >= targets.length) {
        marks.set(top.id, "finished");
        stack.pop();
        continue;
      }
      const target = targets[top.next++];
      if (!graph.has(target)) continue;
      const mark = marks.get(target);
      if (mark === "onPath") {
        const from = stack.findIndex((frame) => frame.id === target);
        return stack.slice(from).map((frame) => frame.id);
      }
      if (mark === undefined) {
        marks.set(target, "onPath");
        stack.push({ id: target, next: 0 });
      }
    }
  }
  return null;
}

// ---------------------------------------------------------------------------------------------
// Classification drafts.

export function validateDraft(answer: unknown, pools: DraftPools): DraftClassification {
  const draft = parseShape(draftShape, answer, DRAFT_SHAPE_MESSAGE);
  const violations: Violation[] = [];
  const proposedTagIds = new Set((draft.proposedTags ?? []).map((t) => t.tempId));
  const tempCounts = new Map<string, number>();
  const primaries: string[] = [];

  for (const memo of draft.proposedNodes) {
    tempCounts.set(memo.tempId, (tempCounts.get(memo.tempId) ?? 0) + 1);
    if (memo.isPrimary) primaries.push(memo.tempId);
    for (const tagId of memo.proposedTagIds)
      if (!pools.tagIds.has(tagId) && !proposedTagIds.has(tagId)) violations.push({ kind: "unknownTagId", tagId, tempId: memo.tempId });
    if (memo.matchedExistingNodeId !== null && !pools.knownNodeIds.has(memo.matchedExistingNodeId))
      violations.push({ kind: "unknownNodeId", nodeId: memo.matchedExistingNodeId });
    if (memo.proposedUpdates != null && memo.matchedExistingNodeId === null)
      violations.push({ kind: "updatesOnUnmatchedNode", tempId: memo.tempId });
  }

  checkProposedVocabulary(draft.proposedTags, draft.proposedEdgeTypes, pools.tagIds, violations);

  for (const [tempId, count] of tempCounts) if (count > 1) violations.push({ kind: "duplicateTempId", tempId });
  if (primaries.length === 0) violations.push({ kind: "noPrimary" });
  else if (primaries.length > 1) violations.push({ kind: "multiplePrimary", tempIds: primaries });

  const proposedTypeIds = new Set((draft.proposedEdgeTypes ?? []).map((t) => t.tempId));
  for (const link of draft.proposedEdges) {
    if (!pools.edgeTypeIds.has(link.edgeTypeId) && !proposedTypeIds.has(link.edgeTypeId))
      violations.push({ kind: "unknownEdgeTypeId", edgeTypeId: link.edgeTypeId });
    for (const end of [link.fromRef, link.toRef]) {
      if (end.kind === "temp") {
        if (!tempCounts.has(end.tempId)) violations.push({ kind: "unresolvedTempId", tempId: end.tempId });
      } else if (!pools.knownNodeIds.has(end.nodeId)) violations.push({ kind: "unknownNodeId", nodeId: end.nodeId });
    }
  }

  if (violations.length > 0) throw new AiVocabularyException(DRAFT_VOCABULARY_MESSAGE, violations, answer);
  return draft;
}

// ---------------------------------------------------------------------------------------------
// Edit drafts.

const SET_FIELDS = ["name", "note", "url", "date", "dateEnd", "recurrenceRule", "location", "fileReference"] as const;

/** Tags and terms added and removed, `set` fields present, links added and removed, deletions. */
export function countEditOperations(editDraft: EditDraft): number {
  let count = 0;
  for (const edit of editDraft.memoEdits) {
    count += edit.addTagIds.length + edit.removeTagIds.length + edit.addSearchTerms.length + edit.removeSearchTerms.length;
    if (edit.set) for (const field of SET_FIELDS) if (field in edit.set) count += 1;
  }
  return count + editDraft.addLinks.length + editDraft.removeLinks.length + (editDraft.deleteMemos?.length ?? 0);
}

function isAbsoluteUrl(value: string): boolean {
  try {
    new URL(value);
    return true;
  } catch {
    return false;
  }
}

/** A given text that parses as a date, null when cleared, undefined when absent or unreadable. */
function givenDate(value: string | null | undefined): Date | null | undefined {
  if (value === undefined) return undefined;
  if (value === null) return null;
  const parsed = new Date(value);
  return Number.isNaN(parsed.getTime()) ? undefined : parsed;
}

function checkSet(memoId: string, set: NonNullable<EditDraft["memoEdits"][number]["set"]>, stored: NodeTime | undefined, out: Violation[]) {
  const bad = (field: string, message: string) => out.push({ kind: "invalidFieldEdit", memoId, field, message });
  if (typeof set.url === "string" && !isAbsoluteUrl(set.url)) bad("url", FIELD_MESSAGES.url);
  for (const field of ["date", "dateEnd"] as const)
    if (typeof set[field] === "string" && givenDate(set[field]) === undefined) bad(field, FIELD_MESSAGES.date);
  let rule = set.recurrenceRule;
  if (typeof rule === "string" && !isValidRule(rule)) {
    bad("recurrenceRule", FIELD_MESSAGES.recurrenceRule);
    rule = undefined;
  }
  if (!stored) return;
  const date = givenDate(set.date);
  const end = givenDate(set.dateEnd);
  const effectiveDate = date !== undefined ? date : stored.date;
  const effectiveEnd = end !== undefined ? end : stored.dateEnd;
  const effectiveRule = rule !== undefined ? rule : stored.recurrenceRule;
  if (effectiveEnd && !effectiveDate) bad("dateEnd", FIELD_MESSAGES.endWithoutDate);
  else if (effectiveEnd && effectiveDate && effectiveEnd.getTime() < effectiveDate.getTime()) bad("dateEnd", FIELD_MESSAGES.endBeforeDate);
  if (effectiveRule && !effectiveDate) bad("recurrenceRule", FIELD_MESSAGES.ruleWithoutDate);
}

export function validateEditDraft(answer: unknown, pools: EditDraftPools): EditDraft {
  const draft = parseShape(editDraftShape, answer, EDIT_SHAPE_MESSAGE);
  const violations: Violation[] = [];

  const deleted = new Set<string>();
  const listed = new Set<string>();
  for (const { memoId } of draft.deleteMemos ?? []) {
    const known = pools.visibleNodeIds.has(memoId);
    const allowed = !pools.deletableMemoIds || pools.deletableMemoIds.has(memoId);
    const repeated = listed.has(memoId);
    listed.add(memoId);
    if (!known) violations.push({ kind: "unknownNodeId", nodeId: memoId });
    else if (!allowed) violations.push({ kind: "deleteOutsideSelection", memoId });
    else if (repeated) violations.push({ kind: "duplicateMemoDelete", memoId });
    else deleted.add(memoId);
  }

  const proposedTagIds = new Set((draft.proposedTags ?? []).map((t) => t.tempId));
  for (const edit of draft.memoEdits) {
    const { memoId } = edit;
    if (deleted.has(memoId)) {
      violations.push({ kind: "editOnDeletedMemo", memoId });
      continue;
    }
    if (!pools.visibleNodeIds.has(memoId)) {
      violations.push({ kind: "unknownNodeId", nodeId: memoId });
      continue;
    }
    for (const tagId of edit.addTagIds)
      if (!pools.tagIds.has(tagId) && !proposedTagIds.has(tagId)) violations.push({ kind: "unknownTagIdForMemo", tagId, memoId });
    for (const tagId of edit.removeTagIds) if (!pools.tagIds.has(tagId)) violations.push({ kind: "unknownTagIdForMemo", tagId, memoId });
    if (edit.set) checkSet(memoId, edit.set, pools.nodeTimeById?.get(memoId), violations);
  }

  const proposedTypeIds = new Set((draft.proposedEdgeTypes ?? []).map((t) => t.tempId));
  for (const link of draft.addLinks) {
    if (!pools.visibleNodeIds.has(link.fromMemoId)) violations.push({ kind: "unknownNodeId", nodeId: link.fromMemoId });
    if (!pools.visibleNodeIds.has(link.toMemoId)) violations.push({ kind: "unknownNodeId", nodeId: link.toMemoId });
    if (deleted.has(link.fromMemoId)) violations.push({ kind: "linkOnDeletedMemo", memoId: link.fromMemoId });
    if (deleted.has(link.toMemoId)) violations.push({ kind: "linkOnDeletedMemo", memoId: link.toMemoId });
    if (!pools.edgeTypeIds.has(link.edgeTypeId) && !proposedTypeIds.has(link.edgeTypeId))
      violations.push({ kind: "unknownEdgeTypeId", edgeTypeId: link.edgeTypeId });
    if (link.fromMemoId === link.toMemoId) violations.push({ kind: "selfLink", memoId: link.fromMemoId });
  }

  for (const { linkId } of draft.removeLinks) if (!pools.existingLinkIds.has(linkId)) violations.push({ kind: "unknownLinkId", linkId });

  checkProposedVocabulary(draft.proposedTags, draft.proposedEdgeTypes, pools.tagIds, violations);

  const vocabulary = (draft.proposedTags?.length ?? 0) + (draft.proposedEdgeTypes?.length ?? 0);
  if (countEditOperations(draft) === 0 && vocabulary === 0) violations.push({ kind: "emptyEditDraft" });

  if (violations.length > 0) throw new AiVocabularyException(EDIT_VOCABULARY_MESSAGE, violations, answer);
  return draft;
}

// ---------------------------------------------------------------------------------------------
// Memo ids in free texts.

const BEFORE = "(?<![\\p{L}\\p{N}-])";
const AFTER = "(?![\\p{L}\\p{N}-])";
const HEX8 = /^[0-9a-f]{8}$/i;

function escapeForPattern(value: string): string {
  return value.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

function boundedPattern(value: string): RegExp {
  return new RegExp(`${BEFORE}${escapeForPattern(value)}${AFTER}`, "giu");
}

/** A text with every bounded occurrence of a memo's id (or its unambiguous first group) named. */
export function nameMemosInText(textValue: string, namesById: ReadonlyMap<string, string>): string {
  const pairs = [...namesById].filter(([memoId, name]) => memoId.length > 0 && name.length > 0);
  let out = textValue;
  for (const [memoId, name] of pairs) out = out.replace(boundedPattern(memoId), () => name);
  // A prefix shared by two memos names neither: it would put one memo's name on the other.
  const prefixOwners = new Map<string, number>();
  const prefixes = pairs.map(([memoId]) => {
    const prefix = memoId.split("-", 1)[0];
    if (!HEX8.test(prefix) || prefix.length === memoId.length) return null;
    const key = prefix.toLowerCase();
    prefixOwners.set(key, (prefixOwners.get(key) ?? 0) + 1);
    return prefix;
  });
  pairs.forEach(([, name], i) => {
    const prefix = prefixes[i];
    if (prefix && prefixOwners.get(prefix.toLowerCase()) === 1) out = out.replace(boundedPattern(prefix), () => name);
  });
  return out;
}

/** The edit draft with memo ids in its rationales replaced by the memos' names. */
export function nameMemosInRationales(editDraft: EditDraft, namesById: ReadonlyMap<string, string>): EditDraft {
  const named = (value: string | null) => (value === null ? null : nameMemosInText(value, namesById));
  return {
    ...editDraft,
    rationale: named(editDraft.rationale),
    addLinks: editDraft.addLinks.map((link) => ({ ...link, rationale: named(link.rationale) })),
    ...(editDraft.deleteMemos
      ? { deleteMemos: editDraft.deleteMemos.map((entry) => ({ ...entry, rationale: named(entry.rationale) })) }
      : {}),
  };
}
