// Which tags an import's nested tags map to, which tags it creates and which implications it
// adds, decided before anything is written (the preview counts the same plan).
//
// Every segment of a nested tag a/b/c is a tag implying the one before it, matched by name
// across the workspace. A segment whose plain name already belongs to a tag under another
// parent is named by its path instead: beside games/genres, music/genres becomes the tag
// "music/genres", so music and games never imply each other through a shared "genres", and a
// second import maps the same way.

import { impliedClosure, type Implication } from "../services/impliedTag.service";
import { tagSegments } from "./vaultParser";

export interface TagPlan {
  /** Tags to create, each under the reference the plan uses for it until it has an id. */
  creates: { ref: string; name: string }[];
  /** Implications to add, between existing tag ids and the references of new tags. */
  implies: Implication[];
  /** The tag each nested tag stands for (its last segment's), by the tag's key. */
  tagOf: Map<string, string>;
  /** Every tag (id or reference) one of the segments maps to. */
  touched: Set<string>;
}

/** The key of a nested tag in `TagPlan.tagOf`. */
export function tagKey(tag: string): string {
  return tagSegments(tag).join("/").toLowerCase();
}

export function planTags(
  tags: Iterable<string>,
  existing: readonly { id: string; name: string }[],
  implications: readonly Implication[],
): TagPlan {
  const idByName = new Map<string, string>();
  for (const t of existing) {
    const key = t.name.toLowerCase();
    if (!idByName.has(key)) idByName.set(key, t.id);
  }
  const pairs = [...implications];
  const plan: TagPlan = { creates: [], implies: [], tagOf: new Map(), touched: new Set() };

  // Whether the tag sits under a parent, none of them `parent`.
  const underAnotherParent = (id: string, parent: string) => {
    let parents = 0;
    for (const p of pairs) {
      if (p.tagId !== id) continue;
      if (p.impliedId === parent) return false;
      parents++;
    }
    return parents > 0;
  };
  const find = (name: string) => {
    const key = name.toLowerCase();
    let id = idByName.get(key);
    if (!id) {
      id = `new:${plan.creates.length}`;
      plan.creates.push({ ref: id, name });
      idByName.set(key, id);
    }
    return id;
  };

  for (const tag of tags) {
    const key = tagKey(tag);
    if (plan.tagOf.has(key)) continue;
    const segments = tagSegments(tag);
    let previous: string | null = null;
    for (let i = 0; i < segments.length; i++) {
      let id = find(segments[i]);
      if (previous && id !== previous && underAnotherParent(id, previous)) id = find(segments.slice(0, i + 1).join("/"));
      if (previous && previous !== id) {
        const exists = pairs.some((p) => p.tagId === id && p.impliedId === previous);
        const reverse = impliedClosure([previous], pairs).includes(id);
        if (!exists && !reverse) {
          pairs.push({ tagId: id, impliedId: previous });
          plan.implies.push({ tagId: id, impliedId: previous });
        }
      }
      plan.touched.add(id);
      previous = id;
    }
    if (previous) plan.tagOf.set(key, previous);
  }
  return plan;
}
