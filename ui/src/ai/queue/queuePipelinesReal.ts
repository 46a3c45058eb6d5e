// The build's pipelines for the queue: the classifier, the reclassifier, the two suggestion
// passes, the folder import and the attaching of a captured document.

import { captureFileReference } from "../../kit/captured/fileReference";
import { classifyCapture } from "../classifier/classifier";
import { classifyFolderFiles, defaultFolderImportDeps } from "../classifier/folderImport";
import { queuePipelines } from "./queuePipelines";
import { reclassifyMemos } from "../reclassify/reclassify";
import { suggestVocabularyForDraft, suggestVocabularyForEdits } from "../suggestions/suggestions";

export function installQueuePipelines(): void {
  queuePipelines.set({
    classifyCapture,
    captureFileReference: (draft, context) => captureFileReference(draft, context),
    classifyFolderFiles: (files, onProgress, signal) => classifyFolderFiles(files, onProgress, signal, defaultFolderImportDeps(classifyCapture)),
    reclassifyMemos,
    suggestVocabularyForDraft,
    suggestVocabularyForEdits,
  });
}
