// What the Tags & links page derives from its lists: searches, the tag tree, the tags the
// implied-tag picker may offer, the risk of a deletion and the text of a failure.

import { failureWithIssues } from "../core/errors";
import type { Implication } from "../services/impliedTag.service";
import { impliedClosure } from "../services/impliedTag.service";
import { normalizeForSearch } from "../services/node.service";
import { TEXTS } from "./texts";

export interface VocabularyEntry {
  id: string;
  name: string;
  description: string | null;
  colorHex: string;
}

const collator = new Intl.Collator(undefined, { sensitivity: "base", numeric: true });

/** The list sorted by name with the locale's comparison (ties by id, so the order is stable). */
export function sortByName<T extends VocabularyEntry>(list: readonly T[]): T[] {
  return [...list].sort((a, b) => collator.compare(a.name, b.name) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
}

/** The query as searches compare it; blanks around it do not count. */
export function searchForm(query: string): string {
  return normalizeForSearch(query.trim());
}

function matches(entry: VocabularyEntry, needle: string): boolean {
  return normalizeForSearch(`${entry.name}\n${entry.description ?? ""}`).includes(needle);
}

/** Link types whose name or description contains the query; every one for an empty query. */
export function searchLinkTypes<T extends VocabularyEntry>(list: readonly T[], query: string): T[] {
  const needle = searchForm(query);
  if (!needle) return [...list];
  return list.filter((entry) => matches(entry, needle));
}

/** Implications whose two tags are both in the list. */
function implicationsWithin(ids: ReadonlySet<string>, implications: readonly Implication[]): Implication[] {
  return implications.filter((pair) => ids.has(pair.tagId) && ids.has(pair.impliedId));
}

/**
 * Tags whose name or description contains the query, with every tag they imply and every tag
 * that implies them (each repeatedly), in list order; every tag for an empty query.
 */
export function searchTags<T extends VocabularyEntry>(tags: readonly T[], implications: readonly Implication[], query: string): T[] {
  const needle = searchForm(query);
  if (!needle) return [...tags];
  const within = implicationsWithin(new Set(tags.map((t) => t.id)), implications);
  const reversed = within.map(({ tagId, impliedId }) => ({ tagId: impliedId, impliedId: tagId }));
  const hits = tags.filter((t) => matches(t, needle)).map((t) => t.id);
  const marked = new Set([...impliedClosure(hits, within), ...impliedClosure(hits, reversed)]);
  return tags.filter((t) => marked.has(t.id));
}

export interface TagTreeNode<T extends VocabularyEntry> {
  tag: T;
  depth: number;
  /** The tag this node is shown under (null at the top). */
  nestingParent: string | null;
  /** Shown tags it implies. */
  parents: T[];
  /** Shown tags that imply it, as nodes below this one. */
  children: TagTreeNode<T>[];
  /** Number of shown tags that imply it. */
  childCount: number;
}

/**
 * The tree over the shown tags: a tag sits under every shown tag it implies, top-level tags
 * are those implying none, and a child already on the path from the top is left out (so a
 * tag repeats once per path and a cycle cannot recurse).
 */
export function tagTree<T extends VocabularyEntry>(shown: readonly T[], implications: readonly Implication[]): TagTreeNode<T>[] {
  const byId = new Map(shown.map((t) => [t.id, t]));
  const within = implicationsWithin(new Set(byId.keys()), implications);
  const parentsOf = new Map<string, T[]>();
  const childrenOf = new Map<string, T[]>();
  const order = new Map(shown.map((t, i) => [t.id, i]));
  for (const { tagId, impliedId } of within) {
    const child = byId.get(tagId)!;
    const parent = byId.get(impliedId)!;
    (parentsOf.get(tagId) ?? parentsOf.set(tagId, []).get(tagId)!).push(parent);
    (childrenOf.get(impliedId) ?? childrenOf.set(impliedId, []).get(impliedId)!).push(child);
  }
  const inOrder = (list: T[]) => list.sort((a, b) => order.get(a.id)! - order.get(b.id)!);
  for (const list of parentsOf.values()) inOrder(list);
  for (const list of childrenOf.values()) inOrder(list);

  const build = (tag: T, depth: number, nestingParent: string | null, path: ReadonlySet<string>): TagTreeNode<T> => {
    const children = childrenOf.get(tag.id) ?? [];
    const onPath = new Set(path).add(tag.id);
    return {
      tag,
      depth,
      nestingParent,
      parents: parentsOf.get(tag.id) ?? [],
      childCount: children.length,
      children: children.filter((c) => !onPath.has(c.id)).map((c) => build(c, depth + 1, tag.id, onPath)),
    };
  };
  return shown.filter((t) => !parentsOf.has(t.id)).map((t) => build(t, 0, null, new Set()));
}

/**
 * The tags the implied-tag picker of `tagId` offers: every tag but the tag itself, the tags it
 * implies (directly or through others) and the tags that already bring it, since choosing one
 * of the last would close a cycle.
 */
export function impliedTagOptions<T extends VocabularyEntry>(tagId: string, tags: readonly T[], implications: readonly Implication[]): T[] {
  const implied = new Set(impliedClosure([tagId], implications));
  return tags.filter((t) => !implied.has(t.id) && !impliedClosure([t.id], implications).includes(tagId));
}

export type DeleteRisk = "none" | "hidden" | "locked";

/** Whether deleting an entry may take it from hidden memos, and whether that can be checked. */
export function deleteRisk(unlocked: boolean, hiddenUses: number, hasHidden: boolean): DeleteRisk {
  if (unlocked) return hiddenUses > 0 ? "hidden" : "none";
  return hasHidden ? "locked" : "none";
}

/** A failure as the page shows it. */
export function failureText(error: unknown): string {
  return failureWithIssues(error, TEXTS.somethingWrong);
}
