// Turning a passage of a memo's note into a memo of its own, linked from this one.

import { embeddings } from "../../app/ports";
import { createEdge } from "../../services/edge.service";
import { createNode, updateNode } from "../../services/node.service";
import type { Extraction } from "./noteText";

/**
 * Creates the memo named after the passage, leaves this memo's note with the rest, links this
 * memo to the new one when a link type was chosen, and answers the new memo's id. Both memos
 * are queued for a fresh embedding.
 */
export async function extractIntoNewMemo(memoId: string, extraction: Extraction, edgeTypeId: string | null): Promise<string> {
  const created = await createNode({ name: extraction.extracted });
  embeddings.get().queueForReembedding([created.id]);
  await updateNode({ id: memoId, note: extraction.remaining });
  embeddings.get().queueForReembedding([memoId]);
  if (edgeTypeId) await createEdge({ fromNodeId: memoId, toNodeId: created.id, edgeTypeId });
  return created.id;
}
