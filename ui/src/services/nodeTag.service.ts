// Tag assignments (table node_tag). A memo always stores the closure of the tags given to it,
// so every read of its tags is a plain read.

import { and, eq, inArray } from "drizzle-orm";
import { db, handleOf } from "../db/database";
import type { Db } from "../db/driver";
import { nodeTag } from "../db/schema";
import { impliedClosure, insertAssignments, listImpliedTags, tagsRemovedWith, type Implication } from "./impliedTag.service";
import { listTagsOfNode } from "./node.service";

export interface TagAssignmentInput {
  nodeId: string;
  tagId: string;
  /** The implication list, when the caller already has it; read otherwise. */
  impliedEdges?: readonly Implication[];
}

/** Gives the memo the tag and everything it implies (existing assignments are kept). */
export async function addTagToNode(input: TagAssignmentInput, tx?: Db): Promise<void> {
  const implications = input.impliedEdges ?? (await listImpliedTags());
  const closure = impliedClosure([input.tagId], implications);
  if (closure.length === 1) {
    await handleOf(tx).insert(nodeTag).values({ nodeId: input.nodeId, tagId: input.tagId }).onConflictDoNothing();
    return;
  }
  await insertAssignments(
    handleOf(tx),
    closure.map((tagId) => ({ nodeId: input.nodeId, tagId })),
  );
}

/** Takes the tag off the memo together with every tag of the memo that brings it. */
export async function removeTagFromNode(input: TagAssignmentInput): Promise<void> {
  const implications = input.impliedEdges ?? (await listImpliedTags());
  const present = (await listTagsOfNode(input.nodeId)).map((t) => t.id);
  const removed = tagsRemovedWith(input.tagId, present, implications);
  await db()
    .delete(nodeTag)
    .where(and(eq(nodeTag.nodeId, input.nodeId), inArray(nodeTag.tagId, removed)));
}
