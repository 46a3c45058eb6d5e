// The work the queue's items run, behind one seam: the real pipelines in the build, stand-ins
// in tests that need a pipeline to stall or fail in a set way.

import type { CapturedContext } from "../../services/capturedContext";
import type {
  ClassificationResult,
  DraftClassification,
  EditDraft,
  ReclassificationResult,
  Refinement,
  Timings,
  VocabularySuggestions,
} from "../../services/ai/classifierTypes";
import type { QueueFile } from "../../services/ai/queueTypes";
import { QUEUE_TEXTS } from "./queueTexts";

export interface FolderClassification {
  draft: DraftClassification;
  timings: Timings;
  /** The model of the last file classified successfully; "" when none was. */
  classifierModelId: string;
}

export interface QueuePipelines {
  classifyCapture(input: {
    context: CapturedContext;
    guidelines: string;
    memoLimit: number | null;
    refinement?: Refinement;
    onActivity?: (line: string) => void;
    signal?: AbortSignal;
  }): Promise<ClassificationResult>;
  /** Attaches the captured local document to the draft's primary memo (never fails). */
  captureFileReference(draft: DraftClassification, context: CapturedContext): Promise<DraftClassification>;
  classifyFolderFiles(
    files: readonly QueueFile[],
    onProgress?: (processed: number, total: number) => void,
    signal?: AbortSignal,
  ): Promise<FolderClassification>;
  reclassifyMemos(input: {
    memoIds: readonly string[];
    guidelines: string;
    onActivity?: (line: string) => void;
    signal?: AbortSignal;
  }): Promise<ReclassificationResult>;
  suggestVocabularyForDraft(input: { context?: CapturedContext; draft: DraftClassification; signal?: AbortSignal }): Promise<VocabularySuggestions>;
  suggestVocabularyForEdits(input: { memoIds: readonly string[]; editDraft: EditDraft; signal?: AbortSignal }): Promise<VocabularySuggestions>;
}

const unavailable = async (): Promise<never> => {
  throw new Error(QUEUE_TEXTS.notAvailable);
};

const ABSENT: QueuePipelines = {
  classifyCapture: unavailable,
  captureFileReference: async (draft) => draft,
  classifyFolderFiles: unavailable,
  reclassifyMemos: unavailable,
  suggestVocabularyForDraft: unavailable,
  suggestVocabularyForEdits: unavailable,
};

let current: QueuePipelines = ABSENT;

export const queuePipelines = {
  get: (): QueuePipelines => current,
  /** The build installs the real pipelines; tests replace single ones. */
  set(next: Partial<QueuePipelines> | null): void {
    current = next ? { ...current, ...next } : ABSENT;
  },
};
