// The memo detail (block `node-detail`): one memo over the browser, edited in place field by
// field; every edit is saved at once through the one save rule.

import { useCallback, useEffect, useRef, useState } from "react";
import type { EdgeTypeRecord, NodeRecord, TagRecord } from "../db/schema";
import { images, useVaultStatus, vault as vaultPort } from "../app/ports";
import { availableActions, performAction } from "../app/action";
import { MEMO_ACTIONS, deleteMemo, hideMemo, type MemoActionContext } from "../app/actions";
import { memoChanges } from "../app/memoChanges";
import { useStore } from "../core/store";
import { useKeyLayer } from "../app/keys";
import type { MemoDetailProps } from "../app/hostedProps";
import { isTextEntryTarget } from "../app/textEntry";
import { Icon, setUiPref, useUiPrefs, ViewBoundary } from "../kit";
import { CapturedBlock, SearchTermsBlock, StatusActions, UrlBlock, type DeleteState, type MemoAction } from "./aside/AsideSections";
import { MemoFileSection } from "./file/MemoFileSection";
import { CoverAside, CoverLightbox, CoverMain } from "./cover/CoverViews";
import { crumbId } from "./detailText";
import { failureMessage } from "../ipc";
import { imageExtension, unsupportedImageName } from "../kit/imageFiles";
import type { AddLinkMode } from "./links/AddLinkPanel";
import { buildConnections, type Connection } from "./links/connections";
import { createLinkType } from "./links/linkOperations";
import { LinksEditor } from "./links/LinksEditor";
import { loadDetail, saveMemo, type DetailData, type DetailState, type SavePatch } from "./loadDetail";
import { LocationSection } from "./location/LocationSection";
import { NameField } from "./NameField";
import { ExtractDialog } from "./note/ExtractDialog";
import { extractIntoNewMemo } from "./note/extractMemo";
import { NoteEditor } from "./note/NoteEditor";
import type { Extraction } from "./note/noteText";
import { listEdgeTypes } from "../services/edgeType.service";
import { addTag, createAndAddTag, dependentTags, removeTag } from "./tags/tagOperations";
import { TagsEditor, type TagRemovalWarning } from "./tags/TagsEditor";
import { DETAIL, NOTE } from "./texts";
import { TimeSection } from "./time/TimeSection";
import "./detail.css";

/** Only a lock keeps a hidden memo's unsaved note; leaving the memo otherwise behaves as before. */
function hiddenNoteKeeper(nodeId: string) {
  const session = vaultPort.get().session;
  return {
    keep: (text: string) => {
      if (!session.status.get().unlocked) session.keepUnsaved(nodeId, text);
    },
    take: () => session.takeUnsaved(nodeId),
  };
}

export function MemoDetail(props: MemoDetailProps) {
  const { nodeId } = props;
  const vault = useVaultStatus();
  const prefs = useUiPrefs();
  const [state, setState] = useState<DetailState>({ kind: "loading" });
  const [saving, setSaving] = useState(false);
  const [saveError, setSaveError] = useState<string | null>(null);
  const [deleteState, setDeleteState] = useState<DeleteState>({ kind: "idle" });
  const [tagWarning, setTagWarning] = useState<TagRemovalWarning | null>(null);
  const [extraction, setExtraction] = useState<Extraction | null>(null);
  const [lightbox, setLightbox] = useState(false);
  const [tagSignal, setTagSignal] = useState(0);
  const [linkSignal, setLinkSignal] = useState(0);
  const [linkMode, setLinkMode] = useState<AddLinkMode>("existing");
  const generation = useRef(0);

  const reload = useCallback(async () => {
    const mine = ++generation.current;
    setDeleteState({ kind: "idle" });
    // The vault's state now, not when this callback was made: an unlock from the locked card
    // reloads right after the dialog, before the render that follows the unlock.
    const next = await loadDetail(nodeId, vaultPort.get().session.status.get().unlocked);
    // A result for a memo or a load the user has moved on from is dropped.
    if (mine === generation.current) setState(next);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- a lock or an unlock loads the memo again
  }, [nodeId, vault.unlocked]);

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
        else if (outcome.kind === "saved") {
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

  // Keys of the ready detail: "t" opens the tag picker, "l" the add-link panel.
  useKeyLayer("view", state.kind === "ready", (e) => {
    if (e.metaKey || e.ctrlKey || e.altKey) return false;
    if (isTextEntryTarget(e.target) || isTextEntryTarget(document.activeElement)) return false;
    if (e.key === "t") {
      setTagSignal((n) => n + 1);
      return true;
    }
    if (e.key === "l") {
      setLinkMode("existing");
      setLinkSignal((n) => n + 1);
      return true;
    }
    return false;
  });

  // A palette request to link from this memo opens the panel once per token.
  const handledLinkToken = useRef<number | null>(null);
  const { linkRequest } = props;
  useEffect(() => {
    if (state.kind !== "ready" || !linkRequest || linkRequest.nodeId !== nodeId) return;
    if (handledLinkToken.current === linkRequest.token) return;
    handledLinkToken.current = linkRequest.token;
    setLinkMode(linkRequest.mode);
    setLinkSignal((n) => n + 1);
  }, [state.kind, linkRequest, nodeId]);

  // ---------------------------------------------------------------------------------------
  // Tags

  const tagFailure = (error: unknown, fallback: string) => setSaveError(failureMessage(error, fallback));

  const onAddTag = async (tag: TagRecord) => {
    if (!data) return;
    setSaveError(null);
    try {
      patchData({ tags: await addTag(data.node, tag.id, data.impliedEdges) });
    } catch (error) {
      tagFailure(error, DETAIL.addTagFailed);
    }
  };

  const onCreateTag = async (name: string) => {
    if (!data) return;
    setSaveError(null);
    patchData(await createAndAddTag(data.node, name, data.impliedEdges));
  };

  const removeNow = async (tag: TagRecord) => {
    if (!data) return;
    setSaveError(null);
    try {
      patchData({ tags: await removeTag(data.node, tag.id, data.impliedEdges) });
    } catch (error) {
      tagFailure(error, DETAIL.removeTagFailed);
    }
  };

  const onRemoveTag = (tag: TagRecord) => {
    if (!data) return;
    const dependents = dependentTags(tag.id, data.tags, data.impliedEdges);
    if (dependents.length === 0) void removeNow(tag);
    else setTagWarning({ tag, dependents });
  };

  // ---------------------------------------------------------------------------------------
  // Cover

  const setCover = async (file: File) => {
    setSaveError(null);
    const ext = imageExtension(file);
    if (!ext) {
      setSaveError(NOTE.unsupportedImage(unsupportedImageName(file)));
      return;
    }
    try {
      const row = await images.get().storeImage(file, ext);
      await save({ coverImageHash: row.hash });
    } catch (error) {
      setSaveError(failureMessage(error, DETAIL.setCoverFailed));
    }
  };

  // ---------------------------------------------------------------------------------------
  // Links

  const reloadLinks = useCallback(async () => {
    const current = state.kind === "ready" ? state.data.node : null;
    if (!current) return;
    const edgeTypes = await listEdgeTypes();
    const connections = current.hidden ? await vaultPort.get().view.connections(current.id) : await buildConnections(current.id, edgeTypes);
    patchData({ edgeTypes, connections });
  }, [state, patchData]);

  // ---------------------------------------------------------------------------------------
  // Extraction

  const finishExtraction = async (type: EdgeTypeRecord | null) => {
    const pending = extraction;
    setExtraction(null);
    if (!pending) return;
    setSaving(true);
    setSaveError(null);
    try {
      const id = await extractIntoNewMemo(nodeId, pending, type?.id ?? null);
      props.onExtracted(id);
    } catch (error) {
      setSaveError(failureMessage(error, NOTE.extractFailed));
    } finally {
      setSaving(false);
    }
  };

  const createTypeForExtraction = async (name: string) => {
    const type = await createLinkType(name);
    patchData({ edgeTypes: await listEdgeTypes() });
    return type;
  };

  // ---------------------------------------------------------------------------------------
  // Delete and actions

  // The frame leaves a deleted memo; a failure stays beside the button.
  const confirmDelete = async () => {
    setDeleteState({ kind: "deleting" });
    try {
      await deleteMemo.perform({ memo: { id: nodeId, name: node?.name ?? "", hidden }, focusMemo: props.onFocusInGraph });
    } catch (error) {
      setDeleteState({ kind: "error", message: failureMessage(error, DETAIL.deleteFailed) });
    }
  };

  const actionContext: MemoActionContext | null = node
    ? {
        memo: { id: node.id, name: node.name, hidden },
        focusMemo: (id) => props.onFocusInGraph(id),
      }
    : null;
  const actions: MemoAction[] = actionContext
    ? availableActions(MEMO_ACTIONS, actionContext).map((action) => ({
        label: (action.menuLabel ?? action.label)(actionContext),
        // The hide writes the memo: it shows as a save while it runs.
        run: () => void (action === hideMemo ? whileSaving(performAction(action, actionContext)) : performAction(action, actionContext)),
      }))
    : [];

  // ---------------------------------------------------------------------------------------
  // Layout

  const crumb =
    state.kind === "ready"
      ? hidden
        ? DETAIL.crumbHidden
        : crumbId(nodeId)
      : state.kind === "loading"
        ? DETAIL.crumbLoading
        : state.kind === "missing"
          ? DETAIL.crumbMissing
          : state.kind === "hidden_locked"
            ? DETAIL.crumbHidden
            : DETAIL.crumbError;
  const asideCollapsed = prefs.detailAsideCollapsed;

  return (
    <div className="node-detail" data-testid="memo-detail" data-state={state.kind}>
      <nav className="node-detail__breadcrumb">
        <button type="button" className="node-detail__back" onClick={props.onBack}>
          <Icon name="chevron-left" size={14} />
          {props.backLabel}
        </button>
        <span className="node-detail__crumb">
          {DETAIL.crumbPrefix}
          <span className="node-detail__crumb-id">{crumb}</span>
        </span>
        <span className="node-detail__section-spacer" />
        {state.kind === "ready" && (
          <button
            type="button"
            className="node-detail__icon-button"
            title={asideCollapsed ? DETAIL.showAside : DETAIL.hideAside}
            aria-label={asideCollapsed ? DETAIL.showAside : DETAIL.hideAside}
            aria-pressed={!asideCollapsed}
            onClick={() => setUiPref("detailAsideCollapsed", !asideCollapsed)}
          >
            <Icon name="panel-right" size={15} />
          </button>
        )}
      </nav>

      {state.kind === "loading" && <p className="node-detail__message">{DETAIL.loading}</p>}
      {state.kind === "missing" && <p className="node-detail__message">{DETAIL.missing}</p>}
      {state.kind === "error" && (
        <p className="node-detail__message node-detail__message--error" role="alert">
          {state.message}
        </p>
      )}
      {state.kind === "hidden_locked" && (
        <div className="node-detail__locked" data-testid="detail-locked">
          <div className="node-detail__locked-tile">
            <Icon name="lock" size={20} />
          </div>
          <h2 className="node-detail__locked-title">{DETAIL.lockedTitle}</h2>
          <p className="node-detail__locked-text">{DETAIL.lockedText}</p>
          <button
            type="button"
            className="node-detail__chip-button node-detail__chip-button--accent"
            onClick={async () => {
              if (await vaultPort.get().session.ensureUnlocked()) await reload();
            }}
          >
            <Icon name="unlock" size={13} />
            {DETAIL.unlockVault}
          </button>
        </div>
      )}

      {data && node && (
        <div className={`node-detail__body${asideCollapsed ? " node-detail__body--collapsed" : ""}`}>
          <div className="node-detail__main">
            {hidden && (
              <div className="node-detail__banner">
                <Icon name="lock" size={14} />
                <span>
                  {DETAIL.hiddenBannerBefore}
                  <strong>{DETAIL.hiddenBannerBold}</strong>
                  {DETAIL.hiddenBannerAfter}
                </span>
              </div>
            )}
            {saveError && (
              <div className="node-detail__save-error" role="alert" data-testid="detail-save-error">
                <Icon name="alert" size={14} />
                <span>{saveError}</span>
              </div>
            )}

            <CoverMain
              cover={data.coverImage}
              readOnly={hidden}
              onChoose={(file) => void setCover(file)}
              onRemove={() => void save({ coverImageHash: null })}
              onView={() => setLightbox(true)}
            />
            <NameField name={node.name} autoFocus={props.focusName} onCommit={(name) => void save({ name }, { reembed: true })} />
            <ViewBoundary name="memo tags" variant="section">
              <TagsEditor
                tags={data.tags}
                allTags={data.allTags}
                openSignal={tagSignal}
                warning={tagWarning}
                onAdd={(tag) => void onAddTag(tag)}
                onCreate={onCreateTag}
                onRemove={onRemoveTag}
                onCancelRemoval={() => setTagWarning(null)}
                onConfirmRemoval={() => {
                  const warning = tagWarning;
                  setTagWarning(null);
                  if (warning) void removeNow(warning.tag);
                }}
              />
            </ViewBoundary>
            <ViewBoundary name="memo note" variant="section">
              <NoteEditor
                note={node.note}
                hidden={hidden}
                onCommit={(note) => save({ note }, { reembed: true })}
                onError={setSaveError}
                onExtract={hidden ? undefined : setExtraction}
                unsaved={hidden ? hiddenNoteKeeper(node.id) : undefined}
              />
            </ViewBoundary>
            <ViewBoundary name="memo place" variant="section">
              <LocationSection
                place={
                  node.locationLat !== null && node.locationLng !== null
                    ? { label: node.locationLabel, lat: node.locationLat, lng: node.locationLng }
                    : null
                }
                onCommit={(location) => void save({ location })}
              />
            </ViewBoundary>
            <ViewBoundary name="memo links" variant="section">
              <LinksEditor
                owner={node}
                connections={data.connections}
                edgeTypes={data.edgeTypes}
                candidates={data.allNodes.filter((n: NodeRecord) => n.id !== node.id)}
                openSignal={linkSignal}
                mode={linkMode}
                onReload={reloadLinks}
                onConnectionsChange={(connections: Connection[]) => patchData({ connections })}
                onError={setSaveError}
                onOpenMemo={props.onOpenMemo}
                onCreatedMemo={props.onExtracted}
              />
            </ViewBoundary>
          </div>

          <aside className="node-detail__aside" aria-hidden={asideCollapsed} inert={asideCollapsed}>
            <div className="node-detail__aside-inner">
              <StatusActions
                hidden={hidden}
                saving={saving}
                actions={actions}
                deleteState={deleteState}
                onDelete={() => setDeleteState({ kind: "confirming" })}
                onCancelDelete={() => setDeleteState({ kind: "idle" })}
                onConfirmDelete={() => void confirmDelete()}
              />
              <hr className="node-detail__divider" />
              <CapturedBlock createdAt={node.createdAt} />
              <ViewBoundary name="memo time" variant="section">
                <TimeSection
                  stored={{ date: node.date, dateEnd: node.dateEnd, recurrenceRule: node.recurrenceRule }}
                  onCommit={(time) => void save(time)}
                />
              </ViewBoundary>
              <CoverAside
                cover={data.coverImage}
                readOnly={hidden}
                onChoose={(file) => void setCover(file)}
                onRemove={() => void save({ coverImageHash: null })}
                onView={() => setLightbox(true)}
              />
              <UrlBlock url={node.url} onCommit={(url) => void save({ url })} />
              <MemoFileSection
                initial={node.fileBookmark && node.filePath ? { bookmark: node.fileBookmark, path: node.filePath } : null}
                onCommit={(fileReference) => save({ fileReference })}
              />
              <SearchTermsBlock terms={node.searchTerms} onCommit={(searchTerms) => void save({ searchTerms }, { reembed: true })} />
            </div>
          </aside>
        </div>
      )}

      {lightbox && data?.coverImage && <CoverLightbox cover={data.coverImage} onClose={() => setLightbox(false)} />}
      {extraction && data && (
        <ExtractDialog
          edgeTypes={data.edgeTypes}
          onCreateType={createTypeForExtraction}
          onChoose={(type) => void finishExtraction(type)}
          onCancel={() => setExtraction(null)}
        />
      )}
    </div>
  );
}
