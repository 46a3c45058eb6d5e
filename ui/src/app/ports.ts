// The interface's ports: every seam through which a feature plugs in, with what the interface
// does while the feature is absent. A feature fills its port once at start-up (features.ts);
// screens and overlays have their own ports in screens.tsx.

import { definePort, usePort } from "../core/port";
import { createStore, useStore, type ReadOnlyStore } from "../core/store";
import type { DraftClassification, EditDraft } from "../services/ai/classifierTypes";
import type { PersistDraftResult, PersistEditDraftResult, ReusedEntry } from "../services/ai/draftWrites";
import type { MissingPart } from "../services/ai/errors";
import type { AgentDraftInput, AgentEditsInput, QueueFile, QueueItem, ReclassifyGroup } from "../services/ai/queueTypes";
import type { Embedder } from "../services/ai/types";
import type { StoredEmbedding } from "../services/nodeEmbedding.service";
import { vault, type VaultStatus } from "../services/ports";

export * from "../services/ports";

function constant<T>(value: T): ReadOnlyStore<T> {
  return createStore(value);
}

const idle = async (): Promise<void> => {};

// ---------------------------------------------------------------------------------------------
// Embeddings and the classification queue.

export interface EmbeddingFeature {
  /** Queues memos for a fresh embedding. */
  queueForReembedding(ids: readonly string[]): void;
  /** With an embedder configured, queues every visible memo without an embedding (a launch step). */
  queueMissing(): Promise<void>;
  /** After an unhide: stores the embedding the payload kept when it still fits the configured
   *  embedder, else queues the memo for a fresh one. */
  restore(nodeId: string, embedding: StoredEmbedding | null): Promise<void>;
  /** The configured embedder to search memos by meaning, or what of its slot is missing. */
  searchEmbedder(): Promise<{ ok: true; embedder: Embedder } | { ok: false; missing: MissingPart }>;
}

export const embeddings = definePort<EmbeddingFeature>("embeddings", {
  queueForReembedding: () => undefined,
  queueMissing: idle,
  restore: idle,
  searchEmbedder: async () => ({ ok: false, missing: "config" }),
});

export interface QueueSummary {
  /** Items in the classification queue. */
  count: number;
  /** Whether any item is being classified. */
  running: boolean;
}

export interface ClassificationFeature {
  /** The classification queue as the Drafts button shows it. */
  queue: ReadOnlyStore<QueueSummary>;
  /** Restores the persisted classification queue (a launch step). */
  loadQueue(): Promise<void>;
  /** Queues a re-classification of memos with the given guidelines, labelled for the queue. */
  queueReclassification(ids: readonly string[], guidelines: string, label: string): void;
  /** Queues a pass that only proposes new tags and link types for the memos, labelled for the queue. */
  queueVocabularyProposal(ids: readonly string[], label: string): void;
  /** Payload handler of "classification://enqueue": the capture window's queued captures. */
  onEnqueue(payload: unknown): void;
  /** Queues a folder import's files for classification; answers the queue item's id. */
  enqueueFolderImport(files: readonly QueueFile[]): string;
  /** Queues re-classifications of imported memos, one item per group; answers the items' ids. */
  enqueueReclassifyBatch(groups: readonly ReclassifyGroup[], guidelines?: string): string[];
}

export const QUEUE_UNAVAILABLE = "The classification queue is not available in this build.";

const queueUnavailable = (): never => {
  throw new Error(QUEUE_UNAVAILABLE);
};

export const classification = definePort<ClassificationFeature>("classification", {
  queue: constant<QueueSummary>({ count: 0, running: false }),
  loadQueue: idle,
  queueReclassification: () => undefined,
  queueVocabularyProposal: () => undefined,
  onEnqueue: () => undefined,
  enqueueFolderImport: queueUnavailable,
  enqueueReclassifyBatch: queueUnavailable,
});

/** The classification queue as an outside agent's tools act on it: queue drafts and edits,
 *  revise or discard what waits, and wait until a change is stored. */
export interface AgentQueue {
  enqueueAgentDraft(input: AgentDraftInput): string;
  enqueueAgentEdits(input: AgentEditsInput): string;
  /** Reads the stored queue once (later calls wait for the same read). */
  loadPersistedQueue(): Promise<void>;
  queueSnapshot(): readonly QueueItem[];
  /** False when the item is gone or no longer reviewable. */
  replaceItemDraft(id: string, draft: DraftClassification): boolean;
  replaceItemEditDraft(id: string, editDraft: EditDraft): boolean;
  discardItem(id: string): boolean;
  /** Puts an item back as it was before a change whose save failed. */
  restoreItem(previous: QueueItem): void;
  /** Settles once the queue's changes so far are stored; rejects when the save failed. */
  changesSaved(): Promise<void>;
}

export const agentQueue = definePort<AgentQueue>("agentQueue", {
  enqueueAgentDraft: queueUnavailable,
  enqueueAgentEdits: queueUnavailable,
  loadPersistedQueue: idle,
  queueSnapshot: () => [],
  replaceItemDraft: () => false,
  replaceItemEditDraft: () => false,
  discardItem: () => false,
  restoreItem: () => undefined,
  changesSaved: idle,
});

/** Writing drafts into the graph (the drafts feature's writer). */
export interface DraftWriter {
  persistDraft(draft: DraftClassification): Promise<PersistDraftResult>;
  persistEditDraft(editDraft: EditDraft): Promise<PersistEditDraftResult>;
  /** The draft with proposed tags and link types that name existing ones pointed at those. */
  reconcileProposedVocabulary(
    draft: DraftClassification,
    existing: { tags: readonly { id: string; name: string }[]; edgeTypes: readonly { id: string; name: string }[] },
  ): { draft: DraftClassification; reusedTags: ReusedEntry[]; reusedEdgeTypes: ReusedEntry[] };
}

export const DRAFTS_UNAVAILABLE = "Drafts cannot be written in this build: the drafts feature is not available.";

export const draftWriter = definePort<DraftWriter>("draftWriter", {
  persistDraft: async () => {
    throw new Error(DRAFTS_UNAVAILABLE);
  },
  persistEditDraft: async () => {
    throw new Error(DRAFTS_UNAVAILABLE);
  },
  reconcileProposedVocabulary: (draft) => ({ draft, reusedTags: [], reusedEdgeTypes: [] }),
});

// ---------------------------------------------------------------------------------------------
// Export, the graph view, and the background services started at launch.

export interface ExportFeature {
  /** Starts an export of one memo. */
  exportSingleMemo(id: string): void;
  /** Starts an export of the selected memos, in the given order. */
  exportSelection(ids: readonly string[]): void;
  /** Starts an export of every memo. */
  exportAllMemos(): void;
}

export const memoExport = definePort<ExportFeature>("memoExport", {
  exportSingleMemo: () => undefined,
  exportSelection: () => undefined,
  exportAllMemos: () => undefined,
});

export interface ImportFeature {
  /** Asks for a folder and offers to import its files as memos. */
  startFolderImport(): Promise<void>;
  /** Asks for a Markdown vault and offers to import its notes as memos. */
  startVaultImport(): Promise<void>;
}

export const memoImport = definePort<ImportFeature>("memoImport", {
  startFolderImport: idle,
  startVaultImport: idle,
});

export interface GraphViewFeature {
  /** The browser's graph view can centre on one memo's neighbourhood. */
  focusesMemos: boolean;
}

export const graphView = definePort<GraphViewFeature>("graphView", { focusesMemos: false });

export interface GlobalShortcutFeature {
  /** Registers the user's global capture shortcut with the platform (a launch step). */
  registerGlobalCaptureShortcut(): Promise<void>;
}

export const globalShortcut = definePort<GlobalShortcutFeature>("globalShortcut", { registerGlobalCaptureShortcut: idle });

export interface McpFeature {
  /** Starts or stops the local MCP server according to its settings (a launch step). */
  startMcpBridge(): Promise<void>;
}

export const mcpBridge = definePort<McpFeature>("mcpBridge", { startMcpBridge: idle });

export interface UpdateFeature {
  /** Checks for an update without telling the user about failures (a launch step). */
  checkForUpdateSilently(): Promise<void>;
}

export const updates = definePort<UpdateFeature>("updates", { checkForUpdateSilently: idle });

// ---------------------------------------------------------------------------------------------
// Reading the ports' stores in components.

/** The vault's state; renders again when it changes or the vault feature fills its port. */
export function useVaultStatus(): VaultStatus {
  return useStore(usePort(vault).session.status);
}

/** The classification queue as the Drafts button shows it. */
export function useQueueSummary(): QueueSummary {
  return useStore(usePort(classification).queue);
}
