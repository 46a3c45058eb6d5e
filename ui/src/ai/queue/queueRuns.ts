// Running an item's pipeline: the run that may change the item (an older run's late answer is
// dropped), its progress, the stall limit, and the outcome written into the item.

import { describeAiError } from "../describe";
import { notifyItemDone } from "./queueNotify";
import { queuePipelines } from "./queuePipelines";
import { publish, replaceInList } from "./queueStore";
import { QUEUE_TEXTS as T } from "./queueTexts";
import type { ClassifierItem, DraftClassification, EditDraft, FolderImportItem, QueueItem, ReclassifyItem } from "../../services/ai/queueTypes";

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
export const currentRun = new Map<string, number>();
let runCounter = 0;

/** A fresh token for a run of `key`; only the newest token of a key may change what it runs on. */
export function nextRunToken(): number {
  return ++runCounter;
}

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
  const token = nextRunToken();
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

export async function runClassifier(start: ClassifierItem, refinement?: { priorDraft: DraftClassification; note: string }): Promise<void> {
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

export async function runFolderImport(start: FolderImportItem): Promise<void> {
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

export async function runReclassify(start: ReclassifyItem): Promise<void> {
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

export function runItem(item: QueueItem): Promise<void> {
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

/** Forgets every run (tests). */
export function resetRunsForTests(): void {
  currentRun.clear();
  limits = DEFAULT_QUEUE_LIMITS;
}
