// The classifier: one captured context plus the user's guidance becomes a draft of new memos,
// links and tags from the user's vocabulary, for review before anything is written.

import type { CapturedContext } from "../capture/context";
import type { ClassificationResult, DraftClassification, Refinement, Timings } from "./classifierTypes";
import type { Embedder, LlmAdapter } from "./types";

export interface ClassifyInput {
  context: CapturedContext;
  guidelines: string;
  memoLimit: number | null;
  refinement?: Refinement;
  /** Short progress lines for the queue card. */
  onActivity?: (text: string) => void;
  /** The user's cancel. */
  signal?: AbortSignal;
}

export interface RunClassificationInput extends ClassifyInput {
  llm: LlmAdapter;
  embedder: Embedder;
  initialCandidatesK?: number;
}

export async function classifyCapture(input: ClassifyInput): Promise<ClassificationResult> {
  void input;
  throw new Error("not built yet");
}

export async function runClassification(input: RunClassificationInput): Promise<{ draft: DraftClassification; timings: Timings }> {
  void input;
  throw new Error("not built yet");
}

export function applyMemoLimit(draft: DraftClassification, limit: number | null): DraftClassification {
  void limit;
  return draft;
}
