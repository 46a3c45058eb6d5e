// The interface's ports: every seam through which a feature plugs in, with what the interface
// does while the feature is absent. A feature fills its port once at start-up (features.ts);
// screens and overlays have their own ports in screens.tsx.

import { definePort, usePort } from "../core/port";
import { createStore, useStore, type ReadOnlyStore } from "../core/store";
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
}

export const embeddings = definePort<EmbeddingFeature>("embeddings", {
  queueForReembedding: () => undefined,
  queueMissing: idle,
  restore: idle,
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
}

export const classification = definePort<ClassificationFeature>("classification", {
  queue: constant<QueueSummary>({ count: 0, running: false }),
  loadQueue: idle,
  queueReclassification: () => undefined,
  queueVocabularyProposal: () => undefined,
  onEnqueue: () => undefined,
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
