// The re-embedding queue and the embedder slot as the interface's embeddings port.

import { embeddings } from "../../app/ports";
import type { MissingPart } from "../../services/ai/errors";
import type { Embedder } from "../../services/ai/types";
import { queueManyForEmbedding, queueMissingEmbeddings, restoreEmbedding } from "./reembedQueue";
import { buildEmbedderFromSlot, resolveSlot } from "../providers/slots";

export function installEmbeddings(): void {
  embeddings.fill({
    queueForReembedding: queueManyForEmbedding,
    queueMissing: queueMissingEmbeddings,
    restore: restoreEmbedding,
    searchEmbedder,
  });
}

/** The embedder of the embedder slot, or what of the slot is missing. */
export async function searchEmbedder(): Promise<{ ok: true; embedder: Embedder } | { ok: false; missing: MissingPart }> {
  const slot = await resolveSlot("embedder");
  return slot.ok ? { ok: true, embedder: buildEmbedderFromSlot(slot.config, slot.apiKey) } : slot;
}
