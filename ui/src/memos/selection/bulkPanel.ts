// The selection panel's state and actions on the selected memos: each one reports its failure in the
// panel, reloads the memos and, where it succeeded, ends the selection.

import { useState } from "react";
import type { EdgeTypeRecord, EdgeRecord, TagRecord } from "../../db/schema";
import { failureMessage } from "../../ipc";
import { showToast } from "../../kit/toast";
import { announceMemoChanges } from "../../app/memoChanges";
import { classification, vault } from "../../app/ports";
import {
  addTagToMemos,
  bulkQueueLabel,
  createEdgeTypeNamed,
  createTagNamed,
  deleteMemos,
  hideMemos,
  linkMemosTo,
  removeTagFromMemos,
} from "./bulkActions";
import type { MemoRow } from "../memoRow";
import type { DeleteConfirm } from "./SelectionPanel";
import { NO_SELECTION, type SelectionState } from "./selection";
import { TEXTS } from "../texts";

export interface BulkStatus {
  bulkError: string | null;
  setBulkError: (error: string | null) => void;
  deleteConfirm: DeleteConfirm;
  setDeleteConfirm: (update: DeleteConfirm | ((c: DeleteConfirm) => DeleteConfirm)) => void;
  hiding: boolean;
  setHiding: (hiding: boolean) => void;
}

/** The panel's failure line and delete confirmation; selection changes reset them too. */
export function useBulkStatus(): BulkStatus {
  const [bulkError, setBulkError] = useState<string | null>(null);
  const [deleteConfirm, setDeleteConfirm] = useState<DeleteConfirm>("closed");
  const [hiding, setHiding] = useState(false);
  return { bulkError, setBulkError, deleteConfirm, setDeleteConfirm, hiding, setHiding };
}

export interface BulkInputs {
  status: BulkStatus;
  selected: ReadonlySet<string>;
  selectedRows: readonly MemoRow[];
  edges: readonly EdgeRecord[];
  changeSelection: (next: SelectionState) => void;
  reload: () => void;
}

export function bulkActions(inputs: BulkInputs) {
  const { status, selected, selectedRows, edges, changeSelection, reload } = inputs;
  const { deleteConfirm, setBulkError, setDeleteConfirm, hiding, setHiding } = status;

  /** Selected ids in the order the list shows them (ids not loaded last). */
  const selectedInOrder = (): string[] => {
    const loaded = selectedRows.map((r) => r.node.id);
    const rest = [...selected].filter((id) => !loaded.includes(id));
    return [...loaded, ...rest];
  };

  const clearAndLeave = () => changeSelection(NO_SELECTION);

  const bulkDelete = async () => {
    if (deleteConfirm === "running") return;
    setBulkError(null);
    setDeleteConfirm("running");
    const result = await deleteMemos(selectedInOrder());
    if (result.error === null) clearAndLeave();
    else setBulkError(failureMessage(result.error, TEXTS.bulkDeleteFailed));
    announceMemoChanges(result.done);
    setDeleteConfirm("closed");
  };

  const bulkHide = async () => {
    if (hiding) return;
    setBulkError(null);
    if (!(await vault.get().session.ensureUnlocked())) return;
    setHiding(true);
    const result = await hideMemos(selectedRows);
    if (result.error === null) clearAndLeave();
    else setBulkError(failureMessage(result.error, TEXTS.bulkHideFailed));
    setHiding(false);
    announceMemoChanges();
  };

  const bulkLink = async (targetId: string, edgeTypeId: string) => {
    setBulkError(null);
    const result = await linkMemosTo(selectedRows, targetId, edgeTypeId, edges);
    if (result.error === null) clearAndLeave();
    else setBulkError(failureMessage(result.error, TEXTS.bulkLinkFailed));
    reload();
  };

  const bulkAddTag = async (tag: Pick<TagRecord, "id" | "name">) => {
    setBulkError(null);
    const count = selectedRows.length;
    const result = await addTagToMemos(selectedRows, tag.id);
    reload();
    if (result.error !== null) setBulkError(failureMessage(result.error, TEXTS.bulkAddTagFailed));
    else showToast({ title: TEXTS.addedTag(tag.name || TEXTS.unknownTag, count) });
  };

  const bulkCreateTag = async (name: string) => {
    const tag = await createTagNamed(name);
    reload();
    await bulkAddTag(tag);
  };

  const bulkRemoveTag = async (tagId: string, name: string) => {
    setBulkError(null);
    const result = await removeTagFromMemos(selectedRows, tagId);
    reload();
    if (result.error !== null) setBulkError(failureMessage(result.error, TEXTS.bulkRemoveTagFailed));
    else showToast({ title: TEXTS.removedTag(name || TEXTS.unknownTag, result.done.length) });
  };

  const bulkCreateEdgeType = async (name: string): Promise<EdgeTypeRecord> => {
    const type = await createEdgeTypeNamed(name);
    reload();
    return type;
  };

  // Through the classification queue; offered only where a queue is built in.
  const aiQueued = classification.filled();
  const bulkLabel = () => {
    const ids = selectedInOrder();
    return { ids, label: bulkQueueLabel(ids, selectedRows) };
  };
  const bulkReclassify = () => {
    setBulkError(null);
    const { ids, label } = bulkLabel();
    classification.get().queueReclassification(ids, "", label);
    clearAndLeave();
  };
  const bulkProposeVocabulary = () => {
    setBulkError(null);
    const { ids, label } = bulkLabel();
    classification.get().queueVocabularyProposal(ids, label);
    clearAndLeave();
  };

  return {
    aiQueued,
    bulkReclassify,
    bulkProposeVocabulary,
    bulkDelete,
    bulkHide,
    bulkLink,
    bulkAddTag,
    bulkCreateTag,
    bulkRemoveTag,
    bulkCreateEdgeType,
  };
}
