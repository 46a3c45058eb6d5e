// Fills the embeddings port with the background embedding queue.

import { embeddings } from "../app/ports";
import { queueManyForEmbedding, queueMissingEmbeddings } from "./reembedQueue";

export function installEmbeddings(): void {
  embeddings.fill({
    queueForReembedding: (ids) => queueManyForEmbedding(ids),
    queueMissing: () => queueMissingEmbeddings(),
  });
}
