// The detail's tag operations: a visible memo's through the tag services, a hidden one's
// through the hidden-memo operations. Each answers the memo's tags read again.

import type { NodeRecord, TagRecord } from "../../db/schema";
import { tagsRemovedWith, type Implication } from "../../services/impliedTag.service";
import { listTagsOfNode } from "../../services/node.service";
import { addTagToNode, removeTagFromNode } from "../../services/nodeTag.service";
import { randomPaletteColor } from "../../services/palette";
import { createTag, listTags } from "../../services/tag.service";
import { vault } from "../../app/ports";

type Owner = Pick<NodeRecord, "id" | "hidden">;

function tagsOf(owner: Owner): Promise<TagRecord[]> {
  return owner.hidden ? vault.get().view.tags(owner.id) : listTagsOfNode(owner.id);
}

/** The other tags of the memo that bring `removedId` with them (and so go with it). */
export function dependentTags(removedId: string, tags: readonly TagRecord[], implications: readonly Implication[]): TagRecord[] {
  const ids = tagsRemovedWith(
    removedId,
    tags.map((t) => t.id),
    implications,
  );
  return tags.filter((t) => t.id !== removedId && ids.includes(t.id));
}

export async function addTag(owner: Owner, tagId: string, implications: readonly Implication[]): Promise<TagRecord[]> {
  if (owner.hidden) await vault.get().view.addTag(owner.id, tagId);
  else await addTagToNode({ nodeId: owner.id, tagId, impliedEdges: implications });
  return tagsOf(owner);
}

/** Creates a tag named after the trimmed text, gives it to the memo; answers both lists again. */
export async function createAndAddTag(
  owner: Owner,
  name: string,
  implications: readonly Implication[],
): Promise<{ tags: TagRecord[]; allTags: TagRecord[] }> {
  const created = await createTag({ name: name.trim(), colorHex: randomPaletteColor() });
  const tags = await addTag(owner, created.id, implications);
  return { tags, allTags: await listTags() };
}

/** Takes the tag off the memo together with every tag of it that implies the tag. */
export async function removeTag(owner: Owner, tagId: string, implications: readonly Implication[]): Promise<TagRecord[]> {
  if (owner.hidden) {
    const present = await vault.get().view.tags(owner.id);
    for (const tag of [{ id: tagId }, ...dependentTags(tagId, present, implications)]) await vault.get().view.removeTag(owner.id, tag.id);
  } else {
    await removeTagFromNode({ nodeId: owner.id, tagId, impliedEdges: implications });
  }
  return tagsOf(owner);
}
