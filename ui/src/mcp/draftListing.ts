// The drafts waiting for review as an outside agent reads them. A draft made before a memo was
// hidden may still name it: such parts are left out, so the listing never tells an agent that
// a hidden memo exists.

import type { DraftClassification, EditDraft, MemoEditSet } from "../services/ai/classifierTypes";
import type { QueueItem } from "../services/ai/queueTypes";
import { SUBMITTERS } from "./writeTexts";

export interface Hidden {
  memos: ReadonlySet<string>;
  links: ReadonlySet<string>;
}

const SET_FIELDS = ["name", "note", "url", "date", "dateEnd", "recurrenceRule", "location"] as const;

function listedSet(set: MemoEditSet): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const field of SET_FIELDS) if (field in set) out[field] = set[field];
  if ("fileReference" in set) out.filePath = set.fileReference?.path ?? null;
  return out;
}

function listedEdits(editDraft: EditDraft, hidden: Hidden) {
  const shown = (memoId: string) => !hidden.memos.has(memoId);
  return {
    memoEdits: editDraft.memoEdits
      .filter((edit) => shown(edit.memoId))
      .map((edit) => ({
        memoId: edit.memoId,
        addTagIds: edit.addTagIds,
        removeTagIds: edit.removeTagIds,
        addSearchTerms: edit.addSearchTerms,
        removeSearchTerms: edit.removeSearchTerms,
        ...(edit.set ? { set: listedSet(edit.set) } : {}),
      })),
    addLinks: editDraft.addLinks.filter((link) => shown(link.fromMemoId) && shown(link.toMemoId)),
    removeLinks: editDraft.removeLinks.filter((link) => !hidden.links.has(link.linkId)),
    deleteMemos: (editDraft.deleteMemos ?? []).filter((entry) => shown(entry.memoId)),
    rationale: editDraft.rationale,
    proposedTags: editDraft.proposedTags ?? [],
    proposedLinkTypes: editDraft.proposedEdgeTypes ?? [],
  };
}

function listedClassification(draft: DraftClassification, hidden: Hidden) {
  const dropped = new Set(
    draft.proposedNodes
      .filter((m) => m.matchedExistingNodeId !== null && hidden.memos.has(m.matchedExistingNodeId))
      .map((m) => m.tempId),
  );
  const shown = (ref: DraftClassification["proposedEdges"][number]["fromRef"]) =>
    ref.kind === "temp" ? !dropped.has(ref.tempId) : !hidden.memos.has(ref.nodeId);
  return {
    proposedMemos: draft.proposedNodes
      .filter((m) => !dropped.has(m.tempId))
      .map((m) => ({
        tempId: m.tempId,
        isPrimary: m.isPrimary,
        name: m.name,
        note: m.note,
        url: m.url,
        date: m.date,
        dateEnd: m.dateEnd,
        recurrence: m.recurrence,
        location: m.location,
        searchTerms: m.searchTerms,
        proposedTagIds: m.proposedTagIds,
        matchedExistingNodeId: m.matchedExistingNodeId,
        proposedUpdates: m.proposedUpdates ?? null,
        filePath: m.fileReference?.path ?? null,
        rationale: m.rationale,
      })),
    proposedLinks: draft.proposedEdges
      .filter((link) => shown(link.fromRef) && shown(link.toRef))
      .map((link) => ({ fromRef: link.fromRef, toRef: link.toRef, edgeTypeId: link.edgeTypeId, rationale: link.rationale })),
    proposedTags: draft.proposedTags ?? [],
    proposedLinkTypes: draft.proposedEdgeTypes ?? [],
  };
}

/** One entry of list_drafts, or null for an item that holds no draft. */
export function listedDraft(item: QueueItem, hidden: Hidden): Record<string, unknown> | null {
  const entry = (kind: "edits" | "classification", submittedBy: string, sourceNote: string | null, content: object) => ({
    draftId: item.id,
    kind,
    label: item.label,
    submittedBy,
    sourceNote,
    [kind === "edits" ? "edits" : "classification"]: content,
  });
  switch (item.kind) {
    case "agent-edits":
      return entry("edits", item.agentName, item.sourceNote ?? null, listedEdits(item.editDraft, hidden));
    case "reclassify":
      return item.editDraft ? entry("edits", SUBMITTERS.reclassify, null, listedEdits(item.editDraft, hidden)) : null;
    case "agent":
      return entry("classification", item.agentName, item.sourceNote ?? null, listedClassification(item.draft, hidden));
    case "classifier":
    case "folder-import": {
      if (!item.draft) return null;
      const by = item.kind === "classifier" ? SUBMITTERS.classifier : SUBMITTERS.folderImport;
      return entry("classification", by, null, listedClassification(item.draft, hidden));
    }
  }
}

export const isEditsItem = (item: QueueItem) => item.kind === "agent-edits" || item.kind === "reclassify";
