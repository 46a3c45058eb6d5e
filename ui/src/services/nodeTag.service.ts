// Tag assignments (table node_tag). A memo always stores the closure of the tags given to it,
// so every read of its tags is a plain read.

import { and, eq, inArray } from "drizzle-orm";
import { handleOf, type Db } from "../db/database";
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
/** Given a transaction handle, inside that transaction. */
export async function addTagToNode(input: TagAssignmentInput, tx?: Db): Promise<void> {
  const implications = input.impliedEdges ?? (await listImpliedTags(tx));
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

/**
 * Gives many memos their tags and everything those imply, with a few statements in all;
 * the same result as `addTagToNode` for each pair.
 */
export async function addTagsToNodes(
  assignments: readonly { nodeId: string; tagId: string }[],
  implications: readonly Implication[],
  tx?: Db,
): Promise<void> {
  const rows: { nodeId: string; tagId: string }[] = [];
  for (const { nodeId, tagId } of assignments)
    for (const id of impliedClosure([tagId], implications)) rows.push({ nodeId, tagId: id });
  await insertAssignments(handleOf(tx), rows);
}

/** Takes the tag off the memo together with every tag of the memo that brings it. */
export async function removeTagFromNode(input: TagAssignmentInput, tx?: Db): Promise<void> {
  const implications = input.impliedEdges ?? (await listImpliedTags(tx));
  const present = (await listTagsOfNode(input.nodeId, tx)).map((t) => t.id);
  const removed = tagsRemovedWith(input.tagId, present, implications);
  await handleOf(tx)
    .delete(nodeTag)
    .where(and(eq(nodeTag.nodeId, input.nodeId), inArray(nodeTag.tagId, removed)));
}
