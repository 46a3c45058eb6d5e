// The build's pipelines for the queue: the classifier, the reclassifier, the two suggestion
// passes, the folder import and the attaching of a captured document. A script of its own,
// loaded with the queue's first item (queuePipelinesReal.ts).

import { captureFileReference } from "../../kit/captured/fileReference";
import { classifyCapture } from "../classifier/classifier";
import { classifyFolderFiles, defaultFolderImportDeps } from "../classifier/folderImport";
import type { QueuePipelines } from "./queuePipelines";
import { reclassifyMemos } from "../reclassify/reclassify";
import { suggestVocabularyForDraft, suggestVocabularyForEdits } from "../suggestions/suggestions";

export const REAL_PIPELINES: QueuePipelines = {
  classifyCapture,
  captureFileReference: (draft, context) => captureFileReference(draft, context),
  classifyFolderFiles: (files, onProgress, signal) => classifyFolderFiles(files, onProgress, signal, defaultFolderImportDeps(classifyCapture)),
  reclassifyMemos,
  suggestVocabularyForDraft,
  suggestVocabularyForEdits,
};
