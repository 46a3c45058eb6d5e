// The classification queue (`classificationQueue`): every piece of background AI work of the
// main window and every draft waiting for review. An observable list, newest first; each
// change is published to the listeners and saved to `draft_queue`, which is read back at
// launch so drafts survive restarts.
//
// Saving is built so that nothing is lost: a save is one transaction, it writes only the rows
// that changed (a progress line rewrites one payload, not all of them), saves wait for the
// launch load, and the load merges the stored rows with items that arrived before it finished.

import { desc, eq, inArray, sql } from "drizzle-orm";
import { present } from "../kit/captured/presentation";
import { withTransaction, db, type Db } from "../db/database";
import { draftQueue } from "../db/schema";
import { listen } from "../ipc";
import { describeAiError } from "./describe";
import { notifyItemDone } from "./queueNotify";
import { QUEUE_TEXTS as T } from "./queueTexts";
import type {
  AgentDraftInput,
  AgentEditsInput,
  CapturedContext,
  ClassificationRequest,
  ClassifierItem,
  DraftClassification,
  EditDraft,
  FolderImportItem,
  QueueFile,
  QueueItem,
  QueueListener,
  ReclassifyGroup,
  ReclassifyInput,
  ReclassifyItem,
} from "../services/ai/queueTypes";
import { RUNNING_KINDS } from "../services/ai/queueTypes";
import { queuePipelines } from "./queuePipelines";

// ---------------------------------------------------------------------------------------------
// The store

let items: QueueItem[] = [];
let snapshot: readonly QueueItem[] = [];
const listeners = new Set<QueueListener>();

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

function publish(): void {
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

function findItem(id: string): QueueItem | undefined {
  return items.find((item) => item.id === id);
}

function replaceInList(next: QueueItem): boolean {
  const index = items.findIndex((item) => item.id === next.id);
  if (index < 0) return false;
  items = [...items.slice(0, index), next, ...items.slice(index + 1)];
  return true;
}

function newId(): string {
  return crypto.randomUUID();
}

// ---------------------------------------------------------------------------------------------
// Saving: one chain, each save one transaction over the rows that changed

/** What the table holds as far as this page knows: each row's item, by identity. */
const stored = new Map<string, QueueItem>();
let saveChain: Promise<void> = Promise.resolve();
let saveWanted = false;
/** Rows per INSERT statement (4 values each, well inside SQLite's bound-parameter limit). */
const ROWS_PER_INSERT = 100;
const IDS_PER_DELETE = 500;

/** The outcome of the save that will hold every change published so far (rejects when it fails). */
let latestSave: Promise<void> = Promise.resolve();

function scheduleSave(): void {
  if (saveWanted) return; // the save already queued will take the newest snapshot
  saveWanted = true;
  const save = saveChain.then(async () => {
    // Never before the launch load: a save before it would not know the stored rows.
    await loadPersistedQueue();
    saveWanted = false;
    await saveQueue(snapshot);
  });
  latestSave = save;
  saveChain = save.catch((error) => console.error(T.persistFailed, error));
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
export function approveItem<T>(id: string, write: (tx: Db) => Promise<T>): Promise<T> {
  const approval = saveChain.then(async () => {
    await loadPersistedQueue();
    const out = await withTransaction(async (tx) => {
      const result = await write(tx);
      await tx.delete(draftQueue).where(eq(draftQueue.id, id));
      return result;
    });
    stored.delete(id);
    if (findItem(id)) {
      items = items.filter((item) => item.id !== id);
      publish();
    }
    return out;
  });
  saveChain = approval.then(
    () => undefined,
    () => undefined,
  );
  return approval;
}

/** Puts an item back as it was (an agent's change whose save failed is undone). */
export function restoreItem(previous: QueueItem): void {
  if (!replaceInList(previous)) items = [...items, previous].sort((a, b) => b.queuedAt - a.queuedAt);
  publish();
}

/**
 * Makes `draft_queue` mirror `list`: rows of items no longer listed are deleted, rows of new or
 * changed items are written, all in one transaction. Items are replaced, never changed in
 * place, so an item that is still the object last saved needs no write.
 */
export async function saveQueue(list: readonly QueueItem[]): Promise<void> {
  const listed = new Set(list.map((item) => item.id));
  const removed = [...stored.keys()].filter((id) => !listed.has(id));
  const changed = list.filter((item) => stored.get(item.id) !== item);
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

async function readStoredQueue(): Promise<void> {
  let rows: { id: string; payload: string }[];
  try {
    rows = await db().select({ id: draftQueue.id, payload: draftQueue.payload }).from(draftQueue).orderBy(desc(draftQueue.queuedAt));
  } catch (error) {
    // The rows stay in the table: saves only touch the ids this page knows.
    console.error(T.loadFailed, error);
    return;
  }
  const inMemory = new Set(items.map((item) => item.id));
  const loaded: QueueItem[] = [];
  for (const row of rows) {
    const raw = parsePayload(row.payload);
    if (!raw) continue;
    // The row's key is what the table holds; an item of another id would not replace it.
    if (raw.id !== row.id) continue;
    stored.set(raw.id, raw);
    if (!inMemory.has(raw.id)) loaded.push(normaliseLoaded(raw));
  }
  if (loaded.length === 0) return;
  items = [...items, ...loaded];
  publish();
}

// ---------------------------------------------------------------------------------------------
// Context keys and labels

const orEmpty = (value: unknown) => (typeof value === "string" ? value : value == null ? "" : String(value));

/** Two captures with the same key are the same thing captured again. */
export function contextKey(context: CapturedContext): string {
  switch (context.kind) {
    case "browser-tab":
      return `browser-tab:${orEmpty(context.url)}:${orEmpty(context.title)}`;
    case "app":
      return `app:${orEmpty(context.appName)}:${orEmpty(context.document?.name)}`;
    case "now-playing":
      return `now-playing:${orEmpty(context.appName)}:${orEmpty(context.track?.name)}`;
    case "note":
      return `note:${orEmpty(context.appName)}:${orEmpty(context.title)}:${orEmpty(context.modifiedAt)}`;
    case "mail":
      return `mail:${orEmpty(context.appName)}:${orEmpty(context.subject)}:${orEmpty(context.dateReceived)}`;
    case "self":
      return `self:${orEmpty(context.appName)}`;
    case "error":
      return `error:${orEmpty(context.message)}`;
  }
  return `unknown:${orEmpty((context as { kind?: unknown }).kind)}`;
}

const filled = (value: unknown): string | null => (typeof value === "string" && value !== "" ? value : null);

/** The card title of a classifier item. */
export function itemLabel(context: CapturedContext): string {
  switch (context.kind) {
    case "browser-tab":
      return present(context).title;
    case "app":
      return filled(context.document?.name) ?? orEmpty(context.appName);
    case "now-playing":
      return filled(context.track?.name) ?? orEmpty(context.appName);
    case "note":
      return filled(context.title) ?? orEmpty(context.appName);
    case "mail":
      return filled(context.subject) ?? orEmpty(context.appName);
    case "self":
      return orEmpty(context.appName);
    case "error":
      return T.captureError;
  }
  return T.captureError;
}

// ---------------------------------------------------------------------------------------------
// Runs

export interface QueueLimits {
  /** A run that shows no progress for this long ends as a failure. */
  stallMs: number;
}

/**
 * Longer than the slowest honest run between two signs of progress: three attempts of one
 * model call, each bounded by the adapters' 10-minute limit, plus the retry waits and the
 * 15-second wait for re-embedding.
 */
export const DEFAULT_QUEUE_LIMITS: QueueLimits = { stallMs: 32 * 60_000 };
let limits: QueueLimits = DEFAULT_QUEUE_LIMITS;

/** Tests shorten the stall limit; the pages never call this. */
export function setQueueLimitsForTests(next: Partial<QueueLimits> | null): void {
  limits = next ? { ...DEFAULT_QUEUE_LIMITS, ...next } : DEFAULT_QUEUE_LIMITS;
}

class StalledRun extends Error {
  constructor(ms: number) {
    super(`No progress for ${Math.round(ms / 1000)} s`);
    this.name = "StalledRun";
  }
}

/** The run of each item now allowed to change it; an older run's late answer is dropped. */
const currentRun = new Map<string, number>();
let runCounter = 0;

interface Run<I extends QueueItem> {
  /** The run's own copy: it goes on changing even when the item left the list. */
  item(): I;
  /** Changes the item (in the list too, while this is its current run) and publishes. */
  update(change: (item: I) => I): void;
  /** Whether the run may still change the item. */
  live(): boolean;
  /** A sign of progress: the stall timer starts again. */
  touch(): void;
  /** Resolves as the work does, or rejects with StalledRun when it shows no progress. */
  guard<T>(work: Promise<T>): Promise<T>;
  /** Aborted when the run is ended for showing no progress. */
  signal: AbortSignal;
  end(): void;
}

function startRun<I extends QueueItem>(start: I): Run<I> {
  const token = ++runCounter;
  currentRun.set(start.id, token);
  let copy = start;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let stalled: ((error: StalledRun) => void) | null = null;
  const controller = new AbortController();
  const arm = () => {
    if (timer) clearTimeout(timer);
    timer = setTimeout(() => {
      stalled?.(new StalledRun(limits.stallMs));
      controller.abort();
    }, limits.stallMs);
  };
  const live = () => currentRun.get(start.id) === token;
  return {
    item: () => copy,
    live,
    signal: controller.signal,
    update(change) {
      if (!live()) return;
      copy = change(copy);
      if (replaceInList(copy)) publish();
    },
    touch: () => {
      if (timer) arm();
    },
    guard<T>(work: Promise<T>): Promise<T> {
      return new Promise<T>((resolve, reject) => {
        stalled = reject;
        arm();
        work.then(resolve, reject);
      });
    },
    end() {
      if (timer) clearTimeout(timer);
      timer = null;
      stalled = null;
    },
  };
}

function failureFields(error: unknown): { title: string; detail: string; hint?: string } {
  if (error instanceof StalledRun) return { title: T.stalledTitle, detail: T.stalledDetail(Math.round(limits.stallMs / 60_000)) };
  const view = describeAiError(error);
  return view.hint === undefined ? { title: view.title, detail: view.detail } : { title: view.title, detail: view.detail, hint: view.hint };
}

function withoutError<I extends QueueItem>(item: I): I {
  const { title: _t, detail: _d, hint: _h, suggestion: _s, ...rest } = item;
  return rest as I;
}

async function finish<I extends QueueItem>(run: Run<I>, outcome: { ok: true; change: (item: I) => I } | { ok: false; error: unknown }) {
  run.end();
  if (!run.live()) return; // ended by a newer run or by the stall limit: its answer is dropped
  if (outcome.ok) run.update((item) => outcome.change(item));
  else run.update((item) => ({ ...item, status: "error", ...failureFields(outcome.error) }));
  currentRun.delete(run.item().id);
  await notifyItemDone(run.item());
}

async function runClassifier(start: ClassifierItem, refinement?: { priorDraft: DraftClassification; note: string }): Promise<void> {
  const run = startRun<ClassifierItem>(start);
  run.update((item) => ({ ...withoutError(item), status: "running", activity: [] }));
  try {
    const result = await run.guard(
      queuePipelines.get().classifyCapture({
        context: start.context,
        guidelines: start.guidelines,
        memoLimit: start.memoLimit,
        refinement,
        signal: run.signal,
        onActivity: (line) => {
          run.touch();
          run.update((item) => (item.status === "running" ? { ...item, activity: [...item.activity, line] } : item));
        },
      }),
    );
    const draft = await run.guard(queuePipelines.get().captureFileReference(result.draft, start.context));
    await finish(run, {
      ok: true,
      change: (item) => ({
        ...item,
        status: "success",
        draft,
        timings: result.timings,
        classifierModelId: result.classifierModelId,
        unsearchableMemoCount: result.unsearchableMemoCount,
      }),
    });
  } catch (error) {
    await finish(run, { ok: false, error });
  }
}

async function runFolderImport(start: FolderImportItem): Promise<void> {
  const run = startRun<FolderImportItem>(start);
  run.update((item) => ({ ...withoutError(item), status: "running", progress: { processed: 0, total: item.files.length } }));
  try {
    const result = await run.guard(
      queuePipelines.get().classifyFolderFiles(start.files, (processed, total) => {
        run.touch();
        run.update((item) => (item.status === "running" ? { ...item, progress: { processed, total } } : item));
      }, run.signal),
    );
    await finish(run, {
      ok: true,
      change: (item) => ({ ...item, status: "success", draft: result.draft, timings: result.timings, classifierModelId: result.classifierModelId }),
    });
  } catch (error) {
    await finish(run, { ok: false, error });
  }
}

const EMPTY_EDIT_DRAFT: EditDraft = { memoEdits: [], addLinks: [], removeLinks: [], rationale: null };

async function runReclassify(start: ReclassifyItem): Promise<void> {
  const run = startRun<ReclassifyItem>(start);
  run.update((item) => ({ ...withoutError(item), status: "running", activity: [] }));
  const pipelines = queuePipelines.get();
  try {
    if (start.suggestOnly) {
      const editDraft = { ...EMPTY_EDIT_DRAFT };
      const suggestions = await run.guard(pipelines.suggestVocabularyForEdits({ memoIds: start.memoIds, editDraft, signal: run.signal }));
      await finish(run, {
        ok: true,
        change: (item) => ({ ...item, status: "success", editDraft, suggestion: { phase: "ready", suggestions } }),
      });
      return;
    }
    const result = await run.guard(
      pipelines.reclassifyMemos({
        memoIds: start.memoIds,
        guidelines: start.guidelines,
        signal: run.signal,
        onActivity: (line) => {
          run.touch();
          run.update((item) => (item.status === "running" ? { ...item, activity: [...item.activity, line] } : item));
        },
      }),
    );
    await finish(run, {
      ok: true,
      change: (item) => ({
        ...item,
        status: "success",
        editDraft: result.editDraft,
        timings: result.timings,
        classifierModelId: result.classifierModelId,
      }),
    });
  } catch (error) {
    await finish(run, { ok: false, error });
  }
}

function runItem(item: QueueItem): Promise<void> {
  switch (item.kind) {
    case "classifier":
      return runClassifier(item);
    case "folder-import":
      return runFolderImport(item);
    case "reclassify":
      return runReclassify(item);
    default:
      return Promise.resolve();
  }
}

// ---------------------------------------------------------------------------------------------
// Adding

function addAtFront(...added: QueueItem[]): void {
  items = [...added.slice().reverse(), ...items];
  publish();
}

/** Queues a capture; nothing when the same capture is already waiting or running. */
export function enqueueClassification(request: ClassificationRequest): string | undefined {
  const key = contextKey(request.context);
  const busy = items.some(
    (item) => item.kind === "classifier" && (item.status === "pending" || item.status === "running") && contextKey(item.context) === key,
  );
  if (busy) return undefined;
  const item: ClassifierItem = {
    id: newId(),
    kind: "classifier",
    label: itemLabel(request.context),
    context: request.context,
    guidelines: request.guidelines,
    memoLimit: request.memoLimit,
    activity: [],
    queuedAt: Date.now(),
    status: "pending",
  };
  addAtFront(item);
  void runClassifier(item);
  return item.id;
}

export function enqueueAgentDraft({ agentName, sourceNote, draft }: AgentDraftInput): string {
  const primary = draft.proposedNodes.find((node) => node.isPrimary);
  const item: QueueItem = {
    id: newId(),
    kind: "agent",
    label: primary?.name ?? agentName,
    agentName,
    sourceNote,
    draft,
    queuedAt: Date.now(),
    status: "success",
  };
  addAtFront(item);
  void notifyItemDone(item);
  return item.id;
}

function linkOps(editDraft: EditDraft): number {
  return editDraft.addLinks.length + editDraft.removeLinks.length;
}

export function enqueueAgentEdits({ agentName, sourceNote, editDraft }: AgentEditsInput): string {
  const item: QueueItem = {
    id: newId(),
    kind: "agent-edits",
    label: T.agentEditsLabel(agentName, editDraft.memoEdits.length, linkOps(editDraft)),
    agentName,
    sourceNote,
    editDraft,
    queuedAt: Date.now(),
    status: "success",
  };
  addAtFront(item);
  void notifyItemDone(item);
  return item.id;
}

export function enqueueFolderImport(files: readonly QueueFile[]): string {
  const item: FolderImportItem = {
    id: newId(),
    kind: "folder-import",
    label: T.folderImportLabel(files.length),
    files: files.map((f) => ({ path: f.path, name: f.name, ext: f.ext, depth: f.depth })),
    progress: { processed: 0, total: files.length },
    queuedAt: Date.now(),
    status: "pending",
  };
  addAtFront(item);
  void runFolderImport(item);
  return item.id;
}

function reclassifyItem(label: string, memoIds: readonly string[], guidelines: string, suggestOnly = false): ReclassifyItem {
  return {
    id: newId(),
    kind: "reclassify",
    label,
    memoIds: [...memoIds],
    guidelines,
    ...(suggestOnly ? { suggestOnly: true } : {}),
    activity: [],
    queuedAt: Date.now(),
    status: "pending",
  };
}

export function enqueueReclassify({ label, memoIds, guidelines }: ReclassifyInput): string {
  const item = reclassifyItem(label, memoIds, guidelines);
  addAtFront(item);
  void runReclassify(item);
  return item.id;
}

/** One item per group, all added in one change; they run one after the other, in list order. */
export function enqueueReclassifyBatch(groups: readonly ReclassifyGroup[], guidelines = ""): string[] {
  const added = groups.map((g) => reclassifyItem(g.label, g.memoIds, guidelines));
  if (added.length === 0) return [];
  addAtFront(...added);
  void (async () => {
    for (const { id } of added) {
      const item = findItem(id);
      if (!item || item.kind !== "reclassify" || item.status !== "pending") continue;
      await runReclassify(item);
    }
  })();
  return added.map((item) => item.id);
}

export function enqueueVocabularyProposal({ label, memoIds }: { label: string; memoIds: readonly string[] }): string {
  const item = reclassifyItem(label, memoIds, "", true);
  addAtFront(item);
  void runReclassify(item);
  return item.id;
}

// ---------------------------------------------------------------------------------------------
// Acting on an item

/** Runs a failed item's pipeline again; nothing for other items. */
export function retryItem(id: string): void {
  const item = findItem(id);
  if (!item || item.status !== "error") return;
  void runItem(item);
}

/** Asks the classifier to revise a finished capture draft with the user's note. */
export function refineItem(id: string, note: string): void {
  const item = findItem(id);
  if (!item || item.kind !== "classifier" || item.status !== "success" || !item.draft) return;
  void runClassifier(item, { priorDraft: item.draft, note });
}

/** The vocabulary-suggestion pass over a finished item's stored draft. */
export async function runVocabularySuggestions(id: string): Promise<void> {
  const start = findItem(id);
  if (!start || start.status !== "success") return;
  const pipelines = queuePipelines.get();
  let pass: () => Promise<import("../services/ai/queueTypes").VocabularySuggestions>;
  if (start.kind === "classifier" && start.draft) {
    const draft = start.draft;
    pass = () => pipelines.suggestVocabularyForDraft({ context: start.context, draft });
  } else if (start.kind === "folder-import" && start.draft) {
    const draft = start.draft;
    pass = () => pipelines.suggestVocabularyForDraft({ draft });
  } else if (start.kind === "reclassify" && start.editDraft) {
    const editDraft = start.editDraft;
    pass = () => pipelines.suggestVocabularyForEdits({ memoIds: start.memoIds, editDraft });
  } else return;
  const token = ++runCounter;
  const suggestionRun = `suggest:${id}`;
  currentRun.set(suggestionRun, token);
  const set = (suggestion: QueueItem["suggestion"]) => {
    const now = findItem(id);
    if (!now || now.status !== "success" || currentRun.get(suggestionRun) !== token) return;
    replaceInList({ ...now, suggestion } as QueueItem);
    publish();
  };
  set({ phase: "suggesting" });
  try {
    const suggestions = await pass();
    set({ phase: "ready", suggestions });
  } catch (error) {
    const view = describeAiError(error);
    set({ phase: "error", title: view.title, detail: view.detail, ...(view.hint !== undefined ? { hint: view.hint } : {}) });
  } finally {
    if (currentRun.get(suggestionRun) === token) currentRun.delete(suggestionRun);
  }
}

/** Replaces a finished item's draft (an agent's revision); false for items without one. */
export function replaceItemDraft(id: string, draft: DraftClassification): boolean {
  const item = findItem(id);
  if (!item || item.status !== "success" || item.kind === "agent-edits" || item.kind === "reclassify") return false;
  const { suggestion: _s, ...rest } = item;
  replaceInList({ ...rest, draft } as QueueItem);
  publish();
  return true;
}

export function replaceItemEditDraft(id: string, editDraft: EditDraft): boolean {
  const item = findItem(id);
  if (!item || item.status !== "success" || (item.kind !== "agent-edits" && item.kind !== "reclassify")) return false;
  replaceInList({ ...item, editDraft });
  publish();
  return true;
}

export function removeItem(id: string): void {
  discardItem(id);
}

/** Removes the item; answers whether it existed. */
export function discardItem(id: string): boolean {
  if (!findItem(id)) return false;
  items = items.filter((item) => item.id !== id);
  publish();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Events and the setting

/** The capture window's request as it crossed the bridge, or null when it is not one. */
export function readClassificationRequest(payload: unknown): ClassificationRequest | null {
  if (!payload || typeof payload !== "object") return null;
  const p = payload as Record<string, unknown>;
  const context = p.context as { kind?: unknown } | null | undefined;
  if (!context || typeof context !== "object" || typeof context.kind !== "string") return null;
  const limit = p.memoLimit;
  const memoLimit = typeof limit === "number" && Number.isInteger(limit) && limit >= 1 && limit <= 9 ? limit : null;
  return { context: context as CapturedContext, guidelines: typeof p.guidelines === "string" ? p.guidelines : "", memoLimit };
}

export function listenForClassificationRequests(): () => void {
  return listen("classification://enqueue", (payload) => {
    const request = readClassificationRequest(payload);
    if (request) enqueueClassification(request);
  });
}

export function listenForNotificationClicks(callback: () => void): () => void {
  return listen("notification://clicked", () => callback());
}

export { readNotifyOnDraftReady, writeNotifyOnDraftReady, notifyItemDone } from "./queueNotify";

// ---------------------------------------------------------------------------------------------

/** Empties the queue and forgets the load (tests); waits for the saves under way. */
export async function resetQueueForTests(): Promise<void> {
  await saveChain.catch(() => undefined);
  items = [];
  snapshot = [];
  listeners.clear();
  stored.clear();
  currentRun.clear();
  loading = null;
  saveWanted = false;
  saveChain = Promise.resolve();
  latestSave = Promise.resolve();
  limits = DEFAULT_QUEUE_LIMITS;
}
