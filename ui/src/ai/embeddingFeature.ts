// The re-embedding queue as the interface's embeddings port.

import { embeddings } from "../app/ports";
import { queueManyForEmbedding, queueMissingEmbeddings, restoreEmbedding } from "./reembedQueue";

export function installEmbeddings(): void {
  embeddings.fill({ queueForReembedding: queueManyForEmbedding, queueMissing: queueMissingEmbeddings, restore: restoreEmbedding });
}
