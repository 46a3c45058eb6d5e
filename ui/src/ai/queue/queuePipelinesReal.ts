// The build's pipelines installed in the queue. Their code (the prompts, the model answers'
// validation, the graph tools) loads when the queue first runs one: no launch waits for it.

import { onFirstUse } from "../../core/onFirstUse";
import { queuePipelines, type QueuePipelines } from "./queuePipelines";

const loadPipelines = onFirstUse(() => import("./realPipelines").then((m) => m.REAL_PIPELINES));

function onLoad<K extends keyof QueuePipelines>(name: K): QueuePipelines[K] {
  return (async (...args: Parameters<QueuePipelines[K]>) => {
    const pipelines = await loadPipelines();
    return (pipelines[name] as (...a: Parameters<QueuePipelines[K]>) => ReturnType<QueuePipelines[K]>)(...args);
  }) as QueuePipelines[K];
}

export function installQueuePipelines(): void {
  queuePipelines.set({
    classifyCapture: onLoad("classifyCapture"),
    captureFileReference: onLoad("captureFileReference"),
    classifyFolderFiles: onLoad("classifyFolderFiles"),
    reclassifyMemos: onLoad("reclassifyMemos"),
    suggestVocabularyForDraft: onLoad("suggestVocabularyForDraft"),
    suggestVocabularyForEdits: onLoad("suggestVocabularyForEdits"),
  });
}
