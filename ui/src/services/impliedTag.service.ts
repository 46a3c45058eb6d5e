// Implications between tags: a memo tagged `tagId` also carries `impliedId`. The implications
// form a graph without cycles or self-loops, and memos store the closure of their tags, so
// adding an implication back-fills the memos that already carry the implying tag.

import { and, asc, eq } from "drizzle-orm";
import { db, withTransaction, type Db } from "../db/database";
import { insertRows } from "../db/bulkInsert";
import { INVALID_INPUT, NotFoundException, ValidationException } from "../core/errors";
import { impliedTag, nodeTag, tag, type ImpliedTagRecord } from "../db/schema";
import { issuesOf, schemaOnFirstUse } from "./validation";

export type { ImpliedTagRecord } from "../db/schema";

export interface Implication {
  tagId: string;
  impliedId: string;
}

export const IMPLIED_TAG_MESSAGES = {
  inputSummary: "Invalid implied-tag input",
  selfImplication: "A tag cannot imply itself",
  duplicate: "That implication already exists",
  cycle: "Cannot add this implication: it would create a cycle",
  cycleIssue: "Cycle detected",
} as const;

/** Most assignments one back-fill statement carries; bounds the size of one bridge message. */
export const ASSIGNMENTS_PER_STATEMENT = 10_000;

function readImplications(handle: Db): Promise<Implication[]> {
  return handle
    .select({ tagId: impliedTag.tagId, impliedId: impliedTag.impliedId })
    .from(impliedTag)
    .orderBy(asc(impliedTag.tagId), asc(impliedTag.impliedId));
}

/** Every implication, by implying tag then implied tag. */
export async function listImpliedTags(tx?: Db): Promise<Implication[]> {
  return readImplications(tx ?? db());
}

/** The seeds (repeats dropped) and every tag reachable from them, breadth first, seeds first. */
export function impliedClosure(seeds: readonly string[], implications: readonly Implication[]): string[] {
  const next = new Map<string, string[]>();
  for (const { tagId, impliedId } of implications) {
    const list = next.get(tagId);
    if (list) list.push(impliedId);
    else next.set(tagId, [impliedId]);
  }
  const result: string[] = [];
  const seen = new Set<string>();
  const queue: string[] = [];
  for (const seed of seeds) {
    if (seen.has(seed)) continue;
    seen.add(seed);
    result.push(seed);
    queue.push(seed);
  }
  for (let head = 0; head < queue.length; head++) {
    for (const implied of next.get(queue[head]) ?? []) {
      if (seen.has(implied)) continue;
      seen.add(implied);
      result.push(implied);
      queue.push(implied);
    }
  }
  return result;
}

/** The removed tag plus every present tag that brings it (its closure contains it). */
export function tagsRemovedWith(
  removedId: string,
  presentIds: readonly string[],
  implications: readonly Implication[],
): string[] {
  const removed = [removedId];
  for (const id of presentIds) {
    if (id === removedId || removed.includes(id)) continue;
    if (impliedClosure([id], implications).includes(removedId)) removed.push(id);
  }
  return removed;
}

const pairSchema = schemaOnFirstUse((z) => z.object({ tagId: z.string().min(1), impliedId: z.string().min(1) }));

async function tagExists(handle: Db, id: string): Promise<boolean> {
  const rows = await handle.select({ id: tag.id }).from(tag).where(eq(tag.id, id)).limit(1);
  return rows.length > 0;
}

/** Inserts node_tag rows, ignoring ones that exist; ASSIGNMENTS_PER_STATEMENT pairs per statement. */
export async function insertAssignments(
  handle: Db,
  rows: readonly { nodeId: string; tagId: string }[],
): Promise<void> {
  await insertRows(
    handle,
    nodeTag,
    rows.map((r) => ({ nodeId: r.nodeId, tagId: r.tagId })),
    { ignoreExisting: true, rowsPerStatement: ASSIGNMENTS_PER_STATEMENT },
  );
}

/**
 * Inserts implications whose implying tag was created in the caller's transaction and carries
 * no memo yet, so there is nothing to back-fill. The caller has already ruled out duplicates and
 * cycles against the stored pairs (an import's tag plan does); every other pair goes through
 * `addImpliedTag`.
 */
export async function insertImplicationsOfNewTags(pairs: readonly Implication[], tx: Db): Promise<void> {
  await insertRows(tx, impliedTag, pairs.map(({ tagId, impliedId }) => ({ tagId, impliedId })));
}

/**
 * Adds the implication and gives every memo carrying `tagId` the closure of `impliedId`.
 * Both happen in one transaction: a half-done back-fill would leave memos without tags the
 * stored closure promises, and the pair, already present, could not be added again to repair it.
 * Given a caller's transaction handle, the transaction is a savepoint inside the caller's.
 */
export async function addImpliedTag(input: Implication, tx?: Db): Promise<ImpliedTagRecord> {
  const parsed = (await pairSchema()).safeParse(input, { error: () => INVALID_INPUT });
  if (!parsed.success) throw new ValidationException(IMPLIED_TAG_MESSAGES.inputSummary, issuesOf(parsed.error));
  const { tagId, impliedId } = parsed.data;
  if (tagId === impliedId)
    throw new ValidationException(IMPLIED_TAG_MESSAGES.selfImplication, [
      { path: "impliedId", message: IMPLIED_TAG_MESSAGES.selfImplication },
    ]);

  // Checks and writes share one transaction, so the other window cannot slip in a pair that
  // would make this one a cycle or a duplicate.
  return withTransaction(async (tx) => {
    const [hasTag, hasImplied] = await Promise.all([tagExists(tx, tagId), tagExists(tx, impliedId)]);
    if (!hasTag) throw new NotFoundException("tag", tagId);
    if (!hasImplied) throw new NotFoundException("tag", impliedId);

    const implications = await readImplications(tx);
    if (implications.some((pair) => pair.tagId === tagId && pair.impliedId === impliedId))
      throw new ValidationException(IMPLIED_TAG_MESSAGES.duplicate, [
        { path: "impliedId", message: IMPLIED_TAG_MESSAGES.duplicate },
      ]);
    if (impliedClosure([impliedId], implications).includes(tagId))
      throw new ValidationException(IMPLIED_TAG_MESSAGES.cycle, [
        { path: "impliedId", message: IMPLIED_TAG_MESSAGES.cycleIssue },
      ]);

    const [row] = await tx.insert(impliedTag).values({ tagId, impliedId }).returning();
    const closure = impliedClosure([impliedId], [...implications, { tagId, impliedId }]);
    const carriers = await tx.select({ nodeId: nodeTag.nodeId }).from(nodeTag).where(eq(nodeTag.tagId, tagId));
    if (carriers.length > 0) {
      const rows: { nodeId: string; tagId: string }[] = [];
      for (const { nodeId } of carriers) for (const id of closure) rows.push({ nodeId, tagId: id });
      await insertAssignments(tx, rows);
    }
    return row;
  }, tx);
}

/** Removes one implication; tags already given through it stay on their memos. */
export async function removeImpliedTag(input: Implication): Promise<ImpliedTagRecord> {
  const rows = await db()
    .delete(impliedTag)
    .where(and(eq(impliedTag.tagId, input.tagId), eq(impliedTag.impliedId, input.impliedId)))
    .returning();
  if (rows.length === 0) throw new NotFoundException("impliedTag", `${input.tagId} → ${input.impliedId}`);
  return rows[0];
}
