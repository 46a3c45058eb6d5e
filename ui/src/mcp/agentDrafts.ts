// Turning what an outside agent sends into a draft the queue or the writers can take. The agent
// is untrusted: its records are shape-checked and then validated against the user's current
// vocabulary and visible memos, every id it names only ever goes into bound parameters, and a
// file reference is made only by the host's bookmark command from the path it gave - a file
// reference the agent wrote itself is dropped, so it cannot point a memo at a file other than
// the one the review shows.

import { and, eq, inArray, ne, sql, type SQL } from "drizzle-orm";
import { draftWriter } from "../app/ports";
import { FIELD_EDIT_KEYS, type DraftClassification, type DraftFileReference, type EditDraft } from "../services/ai/classifierTypes";
import type { ReusedEntry } from "../services/ai/draftWrites";
import { AiSchemaException, AiVocabularyException } from "../services/ai/errors";
import {
  nameMemosInRationales,
  parseDraftShape,
  parseEditDraftShape,
  validateDraft,
  validateEditDraft,
  type NodeTime,
} from "../services/ai/validation";
import { db } from "../db/database";
import { edge, node } from "../db/schema";
import { fileBookmarkCreate } from "../host/files";
import { listEdgeTypes } from "../services/edgeType.service";
import { listTags } from "../services/tag.service";
import { FILE_REASONS, GUARD, UNKNOWN_MEMO } from "./writeTexts";
import { errorText } from "../ipc";

export type Json = Record<string, unknown>;

export const isObject = (value: unknown): value is Json =>
  value !== null && typeof value === "object" && !Array.isArray(value);

/** A tool failure the agent reads, with the problems it should correct when there are any. */
export class ToolFailure extends Error {
  readonly violations?: unknown[];

  constructor(message: string, violations?: unknown[]) {
    super(message);
    this.name = "ToolFailure";
    if (violations) this.violations = violations;
  }
}

export type FileRejection = ({ tempId: string } | { memoId: string }) & { filePath: unknown; reason: string };

export interface Agent {
  name: string;
  sourceNote: string | null;
}

/** The `agent` argument of the two submitting tools. */
export function readAgent(args: Json, tool: string): Agent {
  const agent = args.agent;
  if (!isObject(agent)) throw new ToolFailure(GUARD.agentObject(tool));
  const name = typeof agent.name === "string" ? agent.name.trim() : "";
  if (!name) throw new ToolFailure(GUARD.agentName(tool));
  const note = agent.sourceNote;
  return { name, sourceNote: typeof note === "string" && note.trim() ? note.trim() : null };
}


/** A bookmark for an agent's path, or the reason it was refused. */
async function bookmarkFor(path: string): Promise<DraftFileReference | string> {
  if (!path.startsWith("/")) return FILE_REASONS.notAbsolute;
  try {
    return { bookmark: await fileBookmarkCreate(path), path };
  } catch (error) {
    return errorText(error);
  }
}

// SQLite binds many parameters per statement, but not without end.
const IDS_PER_STATEMENT = 500;

async function inSlices<T>(ids: readonly string[], read: (slice: string[]) => Promise<T[]>): Promise<T[]> {
  const unique = [...new Set(ids)];
  const parts: Promise<T[]>[] = [];
  for (let i = 0; i < unique.length; i += IDS_PER_STATEMENT) parts.push(read(unique.slice(i, i + IDS_PER_STATEMENT)));
  return (await Promise.all(parts)).flat();
}

/** The visible memos among `ids`: a hidden memo is never a valid match, end or target. */
async function visibleAmong(ids: readonly string[]): Promise<Set<string>> {
  const rows = await inSlices(ids, (slice) =>
    db().select({ id: node.id }).from(node).where(and(inArray(node.id, slice), ne(node.hidden, true))),
  );
  return new Set(rows.map((r) => r.id));
}

// ---------------------------------------------------------------------------------------------
// Classification drafts

export interface PreparedDraft {
  draft: DraftClassification;
  reusedTags: ReusedEntry[];
  reusedLinkTypes: ReusedEntry[];
  attachedFileReferences: number;
  rejectedFileReferences: FileRejection[];
}

/** tempId → trimmed path, read from the draft as the agent sent it. */
function sentFilePaths(raw: unknown): Map<string, string> {
  const paths = new Map<string, string>();
  if (!isObject(raw) || !Array.isArray(raw.proposedNodes)) return paths;
  for (const memo of raw.proposedNodes) {
    if (!isObject(memo) || typeof memo.tempId !== "string" || memo.tempId === "") continue;
    if (typeof memo.filePath === "string" && memo.filePath.trim()) paths.set(memo.tempId, memo.filePath.trim());
  }
  return paths;
}

/** The draft without file references of the agent's own making. */
function withoutSentReferences(raw: unknown): unknown {
  if (!isObject(raw) || !Array.isArray(raw.proposedNodes)) return raw;
  const strip = (memo: unknown) => {
    if (!isObject(memo)) return memo;
    const { fileReference: _dropped, ...rest } = memo;
    return rest;
  };
  return { ...raw, proposedNodes: raw.proposedNodes.map(strip) };
}

export async function prepareDraft(raw: unknown, tool: string): Promise<PreparedDraft> {
  let shaped: DraftClassification;
  try {
    shaped = parseDraftShape(withoutSentReferences(raw));
  } catch (error) {
    if (error instanceof AiSchemaException) throw new ToolFailure(GUARD.draftShape(tool), error.issues);
    throw error;
  }

  const referenced: string[] = [];
  for (const memo of shaped.proposedNodes) if (memo.matchedExistingNodeId !== null) referenced.push(memo.matchedExistingNodeId);
  for (const link of shaped.proposedEdges)
    for (const end of [link.fromRef, link.toRef]) if (end.kind === "existing") referenced.push(end.nodeId);
  const [tags, edgeTypes, knownNodeIds] = await Promise.all([listTags(), listEdgeTypes(), visibleAmong(referenced)]);

  let validated: DraftClassification;
  try {
    validated = validateDraft(shaped, {
      tagIds: new Set(tags.map((t) => t.id)),
      edgeTypeIds: new Set(edgeTypes.map((t) => t.id)),
      knownNodeIds,
    });
  } catch (error) {
    if (error instanceof AiVocabularyException) throw new ToolFailure(GUARD.draftVocabulary(tool), error.violations);
    throw error;
  }

  const { draft, reusedTags, reusedEdgeTypes } = draftWriter.get().reconcileProposedVocabulary(validated, { tags, edgeTypes });

  const paths = sentFilePaths(raw);
  const rejectedFileReferences: FileRejection[] = [];
  let attachedFileReferences = 0;
  const proposedNodes = [];
  for (const memo of draft.proposedNodes) {
    const filePath = paths.get(memo.tempId);
    if (filePath === undefined) {
      proposedNodes.push(memo);
      continue;
    }
    const made = memo.matchedExistingNodeId !== null ? FILE_REASONS.matchedMemo : await bookmarkFor(filePath);
    if (typeof made === "string") {
      rejectedFileReferences.push({ tempId: memo.tempId, filePath, reason: made });
      proposedNodes.push(memo);
    } else {
      attachedFileReferences++;
      proposedNodes.push({ ...memo, fileReference: made });
    }
  }
  return {
    draft: { ...draft, proposedNodes },
    reusedTags,
    reusedLinkTypes: reusedEdgeTypes,
    attachedFileReferences,
    rejectedFileReferences,
  };
}

// ---------------------------------------------------------------------------------------------
// Edit drafts

export interface PreparedEdits {
  editDraft: EditDraft;
  rejectedFileReferences: FileRejection[];
}

/** The edit draft with each `set.filePath` turned into a file reference (or dropped). */
async function withFileReferences(raw: unknown): Promise<{ raw: unknown; rejected: FileRejection[] }> {
  const rejected: FileRejection[] = [];
  if (!isObject(raw) || !Array.isArray(raw.memoEdits)) return { raw, rejected };
  const memoEdits: unknown[] = [];
  for (const edit of raw.memoEdits) {
    if (!isObject(edit) || !isObject(edit.set)) {
      memoEdits.push(edit);
      continue;
    }
    const { filePath, fileReference: _dropped, ...set } = edit.set;
    if ("filePath" in edit.set) {
      const memoId = typeof edit.memoId === "string" ? edit.memoId : UNKNOWN_MEMO;
      if (filePath === null) set.fileReference = null;
      else if (typeof filePath !== "string" || !filePath.trim())
        rejected.push({ memoId, filePath, reason: FILE_REASONS.notText });
      else {
        const path = filePath.trim();
        const made = await bookmarkFor(path);
        if (typeof made === "string") rejected.push({ memoId, filePath: path, reason: made });
        else set.fileReference = made;
      }
    }
    memoEdits.push({ ...edit, set });
  }
  return { raw: { ...raw, memoEdits }, rejected };
}

interface VisibleMemo extends NodeTime {
  id: string;
  name: string;
}

const WORD = /[\p{L}\p{N}-]+/gu;
const WORD_ONLY = /^[\p{L}\p{N}-]+$/u;
const HEX8 = /^[0-9a-f]{8}$/;

/** The words of the draft's free texts, lower-cased: where a memo id may be named. */
function textWords(editDraft: EditDraft): Set<string> {
  const texts = [editDraft.rationale, ...editDraft.addLinks.map((l) => l.rationale), ...(editDraft.deleteMemos ?? []).map((d) => d.rationale)];
  const words = new Set<string>();
  for (const text of texts) if (text) for (const [word] of text.matchAll(WORD)) words.add(word.toLowerCase());
  return words;
}

/**
 * The visible memos the draft names: by id, or in its texts by id or by the first group of an
 * id. An id bounded as a word in a text is a whole word of letters, digits and dashes, so only
 * memos whose id (or its first group) is one of the words, or whose id holds other characters,
 * can be named; the rest are never read. Reading every visible memo instead cost seconds at
 * 50k memos, and naming tried each of them against every text.
 */
async function visibleMemosNamed(ids: readonly string[], words: ReadonlySet<string>): Promise<VisibleMemo[]> {
  const columns = { id: node.id, name: node.name, date: node.date, dateEnd: node.dateEnd, recurrenceRule: node.recurrenceRule };
  const visible = ne(node.hidden, true);
  const read = (where: SQL) => db().select(columns).from(node).where(and(where, visible));
  const prefixes = [...words].filter((w) => HEX8.test(w));
  const parts = await Promise.all([
    inSlices(ids, (slice) => read(inArray(node.id, slice))),
    inSlices([...words], (slice) => read(inArray(sql`lower(${node.id})`, slice))),
    inSlices(prefixes, (slice) => read(inArray(sql`lower(substr(${node.id}, 1, 8))`, slice))),
    words.size > 0 ? read(sql`${node.id} GLOB '*[^A-Za-z0-9-]*'`) : Promise.resolve([]),
  ]);
  const byId = new Map<string, VisibleMemo>();
  for (const memo of parts.flat()) byId.set(memo.id, memo);
  return [...byId.values()];
}

/** The links among `ids` whose two ends are visible memos (a hidden memo's links keep rows). */
async function visibleLinksAmong(ids: readonly string[]): Promise<Set<string>> {
  const rows = await inSlices(ids, (slice) =>
    db().select({ id: edge.id, from: edge.fromNodeId, to: edge.toNodeId }).from(edge).where(inArray(edge.id, slice)),
  );
  const ends = await visibleAmong(rows.flatMap((r) => [r.from, r.to]));
  return new Set(rows.filter((r) => ends.has(r.from) && ends.has(r.to)).map((r) => r.id));
}

export async function prepareEditDraft(input: unknown, tool: string): Promise<PreparedEdits> {
  const { raw, rejected } = await withFileReferences(input);
  // A shape failure reaches the agent as the validator words it.
  const shaped = parseEditDraftShape(raw);
  const referenced = [
    ...shaped.memoEdits.map((e) => e.memoId),
    ...shaped.addLinks.flatMap((l) => [l.fromMemoId, l.toMemoId]),
    ...(shaped.deleteMemos ?? []).map((d) => d.memoId),
  ];
  const words = textWords(shaped);
  const [memos, tags, edgeTypes, existingLinkIds] = await Promise.all([
    visibleMemosNamed(referenced, words),
    listTags(),
    listEdgeTypes(),
    visibleLinksAmong(shaped.removeLinks.map((l) => l.linkId)),
  ]);
  let validated: EditDraft;
  try {
    validated = validateEditDraft(shaped, {
      tagIds: new Set(tags.map((t) => t.id)),
      edgeTypeIds: new Set(edgeTypes.map((t) => t.id)),
      visibleNodeIds: new Set(memos.map((m) => m.id)),
      existingLinkIds,
      nodeTimeById: new Map(memos.map((m) => [m.id, m])),
    });
  } catch (error) {
    if (error instanceof AiVocabularyException) throw new ToolFailure(GUARD.editsVocabulary(tool), error.violations);
    throw error;
  }
  const names = new Map<string, string>();
  for (const memo of memos) {
    const id = memo.id.toLowerCase();
    if (!WORD_ONLY.test(id) || words.has(id) || words.has(id.split("-", 1)[0])) names.set(memo.id, memo.name);
  }
  return { editDraft: nameMemosInRationales(validated, names), rejectedFileReferences: rejected };
}

// ---------------------------------------------------------------------------------------------
// What the answers count

export function editCounts(editDraft: EditDraft) {
  const sum = (pick: (edit: EditDraft["memoEdits"][number]) => number) =>
    editDraft.memoEdits.reduce((total, edit) => total + pick(edit), 0);
  return {
    acceptedMemoEdits: editDraft.memoEdits.length,
    acceptedTagAdds: sum((e) => e.addTagIds.length),
    acceptedTagRemoves: sum((e) => e.removeTagIds.length),
    acceptedSearchTermAdds: sum((e) => e.addSearchTerms.length),
    acceptedSearchTermRemoves: sum((e) => e.removeSearchTerms.length),
    acceptedFieldEdits: sum((e) => (e.set ? FIELD_EDIT_KEYS.filter((field) => field in e.set!).length : 0)),
    acceptedLinkAdds: editDraft.addLinks.length,
    acceptedLinkRemoves: editDraft.removeLinks.length,
    acceptedDeletes: editDraft.deleteMemos?.length ?? 0,
  };
}

/** The ids of hidden memos, and of the links that touch one. */
export async function hiddenIds(): Promise<{ memos: Set<string>; links: Set<string> }> {
  const memos = new Set((await db().select({ id: node.id }).from(node).where(eq(node.hidden, true))).map((r) => r.id));
  if (memos.size === 0) return { memos, links: new Set() };
  const ids = [...memos];
  const [from, to] = await Promise.all([
    inSlices(ids, (slice) => db().select({ id: edge.id }).from(edge).where(inArray(edge.fromNodeId, slice))),
    inSlices(ids, (slice) => db().select({ id: edge.id }).from(edge).where(inArray(edge.toNodeId, slice))),
  ]);
  return { memos, links: new Set([...from, ...to].map((r) => r.id)) };
}
