// The review of an edit draft as data: which operations the user dropped, the edited edit
// draft and its eight counts.

import { FIELD_EDIT_KEYS, type EditDraft, type MemoEdit } from "./types";

export interface EditReviewState {
  droppedAddTags: Set<string>;
  droppedRemoveTags: Set<string>;
  droppedAddSearchTerms: Set<string>;
  droppedRemoveSearchTerms: Set<string>;
  droppedFieldEdits: Set<string>;
  droppedAddLinkIndices: Set<number>;
  droppedRemoveLinkIds: Set<string>;
  droppedDeleteMemoIds: Set<string>;
}

export interface EditCounts {
  tagAdds: number;
  tagRemoves: number;
  searchTermAdds: number;
  searchTermRemoves: number;
  fieldEdits: number;
  linkAdds: number;
  linkRemoves: number;
  deletes: number;
}

export function emptyEditReviewState(): EditReviewState {
  return {
    droppedAddTags: new Set(),
    droppedRemoveTags: new Set(),
    droppedAddSearchTerms: new Set(),
    droppedRemoveSearchTerms: new Set(),
    droppedFieldEdits: new Set(),
    droppedAddLinkIndices: new Set(),
    droppedRemoveLinkIds: new Set(),
    droppedDeleteMemoIds: new Set(),
  };
}

export function toggleDrop<K extends keyof EditReviewState>(s: EditReviewState, set: K, key: EditReviewState[K] extends Set<infer V> ? V : never): EditReviewState {
  const next = new Set(s[set] as Set<unknown>);
  if (next.has(key)) next.delete(key);
  else next.add(key);
  return { ...s, [set]: next };
}

export const pairKey = (memoId: string, value: string) => `${memoId}|${value}`;

/** The edit draft without the dropped operations; a memo edit left empty goes. */
export function buildEditedEditDraft(draft: EditDraft, s: EditReviewState): EditDraft {
  const memoEdits: MemoEdit[] = [];
  for (const edit of draft.memoEdits) {
    const keep = (dropped: Set<string>) => (value: string) => !dropped.has(pairKey(edit.memoId, value));
    const next: MemoEdit = {
      memoId: edit.memoId,
      addTagIds: edit.addTagIds.filter(keep(s.droppedAddTags)),
      removeTagIds: edit.removeTagIds.filter(keep(s.droppedRemoveTags)),
      addSearchTerms: edit.addSearchTerms.filter(keep(s.droppedAddSearchTerms)),
      removeSearchTerms: edit.removeSearchTerms.filter(keep(s.droppedRemoveSearchTerms)),
    };
    if (edit.set) {
      const set: Record<string, unknown> = {};
      for (const field of FIELD_EDIT_KEYS)
        if (edit.set[field] !== undefined && !s.droppedFieldEdits.has(pairKey(edit.memoId, field))) set[field] = edit.set[field];
      if (Object.keys(set).length > 0) next.set = set;
    }
    const ops = next.addTagIds.length + next.removeTagIds.length + next.addSearchTerms.length + next.removeSearchTerms.length;
    if (ops > 0 || next.set) memoEdits.push(next);
  }
  const edited: EditDraft = {
    ...draft,
    memoEdits,
    addLinks: draft.addLinks.filter((_, i) => !s.droppedAddLinkIndices.has(i)),
    removeLinks: draft.removeLinks.filter((l) => !s.droppedRemoveLinkIds.has(l.linkId)),
  };
  const deletions = (draft.deleteMemos ?? []).filter((d) => !s.droppedDeleteMemoIds.has(d.memoId));
  if (deletions.length > 0) edited.deleteMemos = deletions;
  else delete edited.deleteMemos;
  return edited;
}

export function editCounts(draft: EditDraft): EditCounts {
  const counts: EditCounts = { tagAdds: 0, tagRemoves: 0, searchTermAdds: 0, searchTermRemoves: 0, fieldEdits: 0, linkAdds: 0, linkRemoves: 0, deletes: 0 };
  for (const edit of draft.memoEdits) {
    counts.tagAdds += edit.addTagIds.length;
    counts.tagRemoves += edit.removeTagIds.length;
    counts.searchTermAdds += edit.addSearchTerms.length;
    counts.searchTermRemoves += edit.removeSearchTerms.length;
    counts.fieldEdits += edit.set ? FIELD_EDIT_KEYS.filter((f) => edit.set![f] !== undefined).length : 0;
  }
  counts.linkAdds = draft.addLinks.length;
  counts.linkRemoves = draft.removeLinks.length;
  counts.deletes = draft.deleteMemos?.length ?? 0;
  return counts;
}

/**
 * The tags on a memo that imply `removed`, directly or through others: removing a tag takes
 * them along (otherwise they would bring it back), so the review names them.
 */
export function impliersOnMemo(removed: string, memoTagIds: Iterable<string>, implications: readonly { tagId: string; impliedId: string }[]): string[] {
  const implies = new Map<string, string[]>();
  for (const { tagId, impliedId } of implications) implies.set(tagId, [...(implies.get(tagId) ?? []), impliedId]);
  const reaches = (from: string): boolean => {
    const seen = new Set<string>();
    const stack = [...(implies.get(from) ?? [])];
    while (stack.length > 0) {
      const next = stack.pop()!;
      if (next === removed) return true;
      if (seen.has(next)) continue;
      seen.add(next);
      stack.push(...(implies.get(next) ?? []));
    }
    return false;
  };
  return [...memoTagIds].filter((id) => id !== removed && reaches(id));
}
