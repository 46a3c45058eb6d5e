// The classification queue (`classificationQueue`): every piece of background AI work of the
// main window and every draft waiting for review. An observable list, newest first; each
// change is published to the listeners and saved to `draft_queue`, which is read back at
// launch so drafts survive restarts. This module adds items and acts on them; the list and its
// saving are in queueStore.ts (the table in queueTable.ts), the runs in queueRuns.ts.

import { listen } from "../../ipc";
import { describeAiError } from "../describe";
import { contextKey, itemLabel } from "./queueLabels";
import { notifyItemDone } from "./queueNotify";
import { queuePipelines } from "./queuePipelines";
import { currentRun, nextRunToken, resetRunsForTests, runClassifier, runFolderImport, runItem, runReclassify } from "./queueRuns";
import { addAtFront, findItem, publish, removeFromList, replaceInList, resetStoreForTests, someItem } from "./queueStore";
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
  ReclassifyGroup,
  ReclassifyInput,
  ReclassifyItem,
} from "../../services/ai/queueTypes";

export { approveItem, changesSaved, loadPersistedQueue, queueSaved, queueSnapshot, restoreItem, subscribeQueue } from "./queueStore";
export { contextKey, itemLabel } from "./queueLabels";
export { DEFAULT_QUEUE_LIMITS, setQueueLimitsForTests, type QueueLimits } from "./queueRuns";

function newId(): string {
  return crypto.randomUUID();
}

// ---------------------------------------------------------------------------------------------
// Adding

/** Queues a capture; nothing when the same capture is already waiting or running. */
export function enqueueClassification(request: ClassificationRequest): string | undefined {
  const key = contextKey(request.context);
  const busy = someItem(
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
  let pass: () => Promise<import("../../services/ai/queueTypes").VocabularySuggestions>;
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
  const token = nextRunToken();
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
  return removeFromList(id);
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
  await resetStoreForTests();
  resetRunsForTests();
}
