// The reclassifier: a selection of existing memos becomes an edit draft (tag and search-term
// changes, links to add and remove, and, only to merge duplicates, field edits and deletions).

import type { ReclassificationResult } from "./classifierTypes";
export { countEditOperations } from "./validation";

export interface ReclassifyInput {
  memoIds: readonly string[];
  guidelines: string;
  onActivity?: (text: string) => void;
  signal?: AbortSignal;
}

export async function reclassifyMemos(input: ReclassifyInput): Promise<ReclassificationResult> {
  void input;
  throw new Error("not built yet");
}
