// The seam to the classification queue for the imports' "Classify with AI" choices. The queue
// fills the classification port; these two operations are read from it by the names it gives
// them, and fail plainly while the queue in this build does not offer them.

import { classification } from "../app/ports";
import type { FileMeta } from "../host/files";

export interface ReclassifyGroup {
  label: string;
  memoIds: string[];
}

export interface ImportQueue {
  /** One "folder-import" item for the files, run in the background. */
  enqueueFolderImport(files: FileMeta[]): void;
  /** One re-classification item per group, run one after another. */
  enqueueReclassifyBatch(groups: ReclassifyGroup[], guidelines?: string): void;
}

export const AI_QUEUE_MISSING = "Classifying with AI is not available in this build yet.";

export function importQueue(): ImportQueue {
  const feature = classification.get() as Partial<ImportQueue>;
  const folder = feature.enqueueFolderImport;
  const batch = feature.enqueueReclassifyBatch;
  return {
    enqueueFolderImport(files) {
      if (!folder) throw new Error(AI_QUEUE_MISSING);
      folder.call(feature, files);
    },
    enqueueReclassifyBatch(groups, guidelines = "") {
      if (!batch) throw new Error(AI_QUEUE_MISSING);
      batch.call(feature, groups, guidelines);
    },
  };
}
