// Proposed tags and link types that an agent named again: one whose name an existing one has
// (case and blanks aside) is mapped to it, so approving creates no duplicate.

import { lowerTrim } from "./persistCommon";
import type { DraftClassification } from "./types";
import type { ReusedEntry } from "../services/ai/draftWrites";

export type { ReusedEntry };

function dedupe(ids: readonly string[]): string[] {
  return [...new Set(ids)];
}

/** Maps proposed tags and link types whose name an existing one has (case and blanks aside) to it. */
export function reconcileProposedVocabulary(
  draft: DraftClassification,
  existing: { tags: readonly { id: string; name: string }[]; edgeTypes: readonly { id: string; name: string }[] },
): { draft: DraftClassification; reusedTags: ReusedEntry[]; reusedEdgeTypes: ReusedEntry[] } {
  const proposedTags = draft.proposedTags ?? [];
  const proposedTypes = draft.proposedEdgeTypes ?? [];
  if (proposedTags.length === 0 && proposedTypes.length === 0) return { draft, reusedTags: [], reusedEdgeTypes: [] };
  const index = (records: readonly { id: string; name: string }[]) => {
    const byName = new Map<string, string>();
    for (const record of records) if (!byName.has(lowerTrim(record.name))) byName.set(lowerTrim(record.name), record.id);
    return byName;
  };
  const tagsByName = index(existing.tags);
  const typesByName = index(existing.edgeTypes);
  const map = new Map<string, string>();
  const reusedTags: ReusedEntry[] = [];
  const reusedEdgeTypes: ReusedEntry[] = [];
  const keptTags = proposedTags.filter((t) => {
    const existingId = tagsByName.get(lowerTrim(t.name));
    if (!existingId) return true;
    map.set(t.tempId, existingId);
    reusedTags.push({ tempId: t.tempId, name: t.name, existingId });
    return false;
  });
  const keptTypes = proposedTypes.filter((t) => {
    const existingId = typesByName.get(lowerTrim(t.name));
    if (!existingId) return true;
    map.set(t.tempId, existingId);
    reusedEdgeTypes.push({ tempId: t.tempId, name: t.name, existingId });
    return false;
  });
  if (map.size === 0) return { draft, reusedTags, reusedEdgeTypes };
  const mapped = (id: string) => map.get(id) ?? id;
  const next: DraftClassification = {
    ...draft,
    proposedNodes: draft.proposedNodes.map((n) => ({ ...n, proposedTagIds: dedupe(n.proposedTagIds.map(mapped)) })),
    proposedEdges: draft.proposedEdges.map((e) => ({ ...e, edgeTypeId: mapped(e.edgeTypeId) })),
  };
  if (draft.proposedTags) next.proposedTags = keptTags.map((t) => ({ ...t, impliesTagIds: dedupe(t.impliesTagIds.map(mapped)) }));
  if (draft.proposedEdgeTypes) next.proposedEdgeTypes = keptTypes;
  return { draft: next, reusedTags, reusedEdgeTypes };
}
