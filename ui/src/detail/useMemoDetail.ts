// The memo detail's states and work: the load (again after a lock, an unlock or a change of
// memos), the one save rule every field goes through, the tag edits, the cover, the links'
// re-read, the extraction and the delete. The component only lays them out.

import { useCallback, useEffect, useRef, useState } from "react";
import type { EdgeTypeRecord, TagRecord } from "../db/schema";
import { images, useVaultStatus, vault } from "../app/ports";
import { availableActions, performAction } from "../app/action";
import { MEMO_ACTIONS, deleteMemo, hideMemo, type MemoActionContext } from "../app/actions";
import { memoChanges } from "../app/memoChanges";
import { useStore } from "../core/store";
import { failureMessage } from "../ipc";
import { imageExtension, unsupportedImageName } from "../kit/imageFiles";
import { listEdgeTypes } from "../services/edgeType.service";
import type { DeleteState, MemoAction } from "./aside/AsideSections";
import { buildConnections } from "./links/connections";
import { createLinkType } from "./links/linkOperations";
import { loadDetail, saveMemo, type DetailData, type DetailState, type SavePatch } from "./loadDetail";
import { extractIntoNewMemo } from "./note/extractMemo";
import type { Extraction } from "./note/noteText";
import { addTag, createAndAddTag, dependentTags, removeTag } from "./tags/tagOperations";
import type { TagRemovalWarning } from "./tags/TagsEditor";
import { DETAIL, NOTE } from "./texts";

export interface MemoDetailCallbacks {
  onFocusInGraph: (id: string) => void;
  /** A memo extracted from this one. */
  onExtracted: (id: string) => void;
}

/** Only a lock keeps a hidden memo's unsaved note; leaving the memo otherwise behaves as before. */
export function hiddenNoteKeeper(nodeId: string) {
  const session = vault.get().session;
  return {
    keep: (text: string) => {
      if (!session.status.get().unlocked) session.keepUnsaved(nodeId, text);
    },
    take: () => session.takeUnsaved(nodeId),
  };
}

export function useMemoDetail(nodeId: string, callbacks: MemoDetailCallbacks) {
  const vaultStatus = useVaultStatus();
  const [state, setState] = useState<DetailState>({ kind: "loading" });
  const [saving, setSaving] = useState(false);
  const [saveError, setSaveError] = useState<string | null>(null);
  const [deleteState, setDeleteState] = useState<DeleteState>({ kind: "idle" });
  const [tagWarning, setTagWarning] = useState<TagRemovalWarning | null>(null);
  const [extraction, setExtraction] = useState<Extraction | null>(null);
  const generation = useRef(0);

  const reload = useCallback(async () => {
    const mine = ++generation.current;
    setDeleteState({ kind: "idle" });
    // The vault's state now, not when this callback was made: an unlock from the locked card
    // reloads right after the dialog, before the render that follows the unlock.
    const next = await loadDetail(nodeId, vault.get().session.status.get().unlocked);
    // A result for a memo or a load the user has moved on from is dropped.
    if (mine === generation.current) setState(next);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- a lock or an unlock loads the memo again
  }, [nodeId, vaultStatus.unlocked]);

  // A hide, an unhide or a delete from any place reads the memo again.
  const changes = useStore(memoChanges);
  useEffect(() => {
    void reload();
  }, [reload, changes]);

  const data = state.kind === "ready" ? state.data : null;
  const node = data?.node ?? null;
  const hidden = node?.hidden ?? false;

  const patchData = useCallback((patch: Partial<DetailData>) => {
    setState((s) => (s.kind === "ready" ? { kind: "ready", data: { ...s.data, ...patch } } : s));
  }, []);

  const whileSaving = async (work: Promise<void>) => {
    setSaving(true);
    try {
      await work;
    } finally {
      setSaving(false);
    }
  };

  /** The one save rule every field goes through. */
  const save = useCallback(
    async (patch: SavePatch, options: { reembed?: boolean } = {}) => {
      setSaving(true);
      setSaveError(null);
      try {
        const outcome = await saveMemo(nodeId, patch, options);
        if (outcome.kind === "failed") setSaveError(outcome.message);
        else {
          const update: Partial<DetailData> = { node: outcome.node };
          if (outcome.coverImage !== undefined) update.coverImage = outcome.coverImage;
          patchData(update);
        }
      } finally {
        setSaving(false);
      }
    },
    [nodeId, patchData],
  );

  /** One edit beside the save rule: the save error clears first, and a failure becomes it. */
  const attempt = async (work: () => Promise<void>, fallback: string) => {
    setSaveError(null);
    try {
      await work();
    } catch (error) {
      setSaveError(failureMessage(error, fallback));
    }
  };

  const unlock = async () => {
    if (await vault.get().session.ensureUnlocked()) await reload();
  };

  // ---------------------------------------------------------------------------------------
  // Tags

  const removeNow = (tag: TagRecord) =>
    data && attempt(async () => patchData({ tags: await removeTag(data.node, tag.id, data.impliedEdges) }), DETAIL.removeTagFailed);

  const tags = {
    warning: tagWarning,
    add: (tag: TagRecord) =>
      void (data && attempt(async () => patchData({ tags: await addTag(data.node, tag.id, data.impliedEdges) }), DETAIL.addTagFailed)),
    /** Rejects with the failure the picker shows. */
    create: async (name: string) => {
      if (!data) return;
      setSaveError(null);
      patchData(await createAndAddTag(data.node, name, data.impliedEdges));
    },
    /** A tag that others of the memo imply asks first. */
    remove: (tag: TagRecord) => {
      if (!data) return;
      const dependents = dependentTags(tag.id, data.tags, data.impliedEdges);
      if (dependents.length === 0) void removeNow(tag);
      else setTagWarning({ tag, dependents });
    },
    cancelRemoval: () => setTagWarning(null),
    confirmRemoval: () => {
      const warning = tagWarning;
      setTagWarning(null);
      if (warning) void removeNow(warning.tag);
    },
  };

  // ---------------------------------------------------------------------------------------
  // Cover and links

  const setCover = async (file: File) => {
    const ext = imageExtension(file);
    if (!ext) {
      setSaveError(NOTE.unsupportedImage(unsupportedImageName(file)));
      return;
    }
    await attempt(async () => {
      const row = await images.get().storeImage(file, ext);
      await save({ coverImageHash: row.hash });
    }, DETAIL.setCoverFailed);
  };

  const reloadLinks = useCallback(async () => {
    const current = state.kind === "ready" ? state.data.node : null;
    if (!current) return;
    const edgeTypes = await listEdgeTypes();
    const connections = current.hidden ? await vault.get().view.connections(current.id) : await buildConnections(current.id, edgeTypes);
    patchData({ edgeTypes, connections });
  }, [state, patchData]);

  // ---------------------------------------------------------------------------------------
  // Extraction

  const extract = {
    pending: extraction,
    start: setExtraction,
    cancel: () => setExtraction(null),
    finish: async (type: EdgeTypeRecord | null) => {
      const pending = extraction;
      setExtraction(null);
      if (!pending) return;
      await whileSaving(
        attempt(async () => callbacks.onExtracted(await extractIntoNewMemo(nodeId, pending, type?.id ?? null)), NOTE.extractFailed),
      );
    },
    createType: async (name: string) => {
      const type = await createLinkType(name);
      patchData({ edgeTypes: await listEdgeTypes() });
      return type;
    },
  };

  // ---------------------------------------------------------------------------------------
  // Delete and actions

  const actionContext: MemoActionContext | null = node
    ? { memo: { id: node.id, name: node.name, hidden }, focusMemo: (id) => callbacks.onFocusInGraph(id) }
    : null;

  const deletion = {
    state: deleteState,
    ask: () => setDeleteState({ kind: "confirming" }),
    cancel: () => setDeleteState({ kind: "idle" }),
    // The frame leaves a deleted memo; a failure stays beside the button.
    confirm: async () => {
      if (!actionContext) return;
      setDeleteState({ kind: "deleting" });
      try {
        await deleteMemo.perform(actionContext);
      } catch (error) {
        setDeleteState({ kind: "error", message: failureMessage(error, DETAIL.deleteFailed) });
      }
    },
  };

  const actions: MemoAction[] = actionContext
    ? availableActions(MEMO_ACTIONS, actionContext).map((action) => ({
        label: (action.menuLabel ?? action.label)(actionContext),
        // The hide writes the memo: it shows as a save while it runs.
        run: () => void (action === hideMemo ? whileSaving(performAction(action, actionContext)) : performAction(action, actionContext)),
      }))
    : [];

  return {
    state,
    data,
    node,
    hidden,
    saving,
    saveError,
    setSaveError,
    save,
    patchData,
    unlock,
    tags,
    setCover,
    reloadLinks,
    extract,
    deletion,
    actions,
  };
}
