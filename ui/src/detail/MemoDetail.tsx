// The memo detail (block `node-detail`): one memo over the browser, edited in place field by
// field. Its states, load and saves are in `useMemoDetail`; this lays them out.

import { useState } from "react";
import type { NodeRecord } from "../db/schema";
import type { MemoDetailProps } from "../app/hostedProps";
import { Icon, setUiPref, useUiPrefs, ViewBoundary } from "../kit";
import { CapturedBlock, SearchTermsBlock, StatusActions, UrlBlock } from "./aside/AsideSections";
import { MemoFileSection } from "./file/MemoFileSection";
import { CoverAside, CoverLightbox, CoverMain } from "./cover/CoverViews";
import { crumbId } from "./detailText";
import type { Connection } from "./links/connections";
import { LinksEditor } from "./links/LinksEditor";
import { LocationSection } from "./location/LocationSection";
import { NameField } from "./NameField";
import { ExtractDialog } from "./note/ExtractDialog";
import { NoteEditor } from "./note/NoteEditor";
import { TagsEditor } from "./tags/TagsEditor";
import { DETAIL } from "./texts";
import { TimeSection } from "./time/TimeSection";
import { hiddenNoteKeeper, useMemoDetail } from "./useMemoDetail";
import "./detail.css";

export function MemoDetail(props: MemoDetailProps) {
  const { nodeId } = props;
  const prefs = useUiPrefs();
  const d = useMemoDetail(nodeId, props);
  const { state, data, node, hidden, save } = d;
  const [lightbox, setLightbox] = useState(false);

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
            onClick={() => void d.unlock()}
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
            {d.saveError && (
              <div className="node-detail__save-error" role="alert" data-testid="detail-save-error">
                <Icon name="alert" size={14} />
                <span>{d.saveError}</span>
              </div>
            )}

            <CoverMain
              cover={data.coverImage}
              readOnly={hidden}
              onChoose={(file) => void d.setCover(file)}
              onRemove={() => void save({ coverImageHash: null })}
              onView={() => setLightbox(true)}
            />
            <NameField name={node.name} autoFocus={props.focusName} onCommit={(name) => void save({ name }, { reembed: true })} />
            <ViewBoundary name="memo tags" variant="section">
              <TagsEditor
                tags={data.tags}
                allTags={data.allTags}
                warning={d.tags.warning}
                onAdd={d.tags.add}
                onCreate={d.tags.create}
                onRemove={d.tags.remove}
                onCancelRemoval={d.tags.cancelRemoval}
                onConfirmRemoval={d.tags.confirmRemoval}
              />
            </ViewBoundary>
            <ViewBoundary name="memo note" variant="section">
              <NoteEditor
                note={node.note}
                hidden={hidden}
                onCommit={(note) => save({ note }, { reembed: true })}
                onError={d.setSaveError}
                onExtract={hidden ? undefined : d.extract.start}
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
                request={props.linkRequest}
                onReload={d.reloadLinks}
                onConnectionsChange={(connections: Connection[]) => d.patchData({ connections })}
                onError={d.setSaveError}
                onOpenMemo={props.onOpenMemo}
                onCreatedMemo={props.onExtracted}
              />
            </ViewBoundary>
          </div>

          <aside className="node-detail__aside" aria-hidden={asideCollapsed} inert={asideCollapsed}>
            <div className="node-detail__aside-inner">
              <StatusActions
                hidden={hidden}
                saving={d.saving}
                actions={d.actions}
                deleteState={d.deletion.state}
                onDelete={d.deletion.ask}
                onCancelDelete={d.deletion.cancel}
                onConfirmDelete={() => void d.deletion.confirm()}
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
                onChoose={(file) => void d.setCover(file)}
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
      {d.extract.pending && data && (
        <ExtractDialog
          edgeTypes={data.edgeTypes}
          onCreateType={d.extract.createType}
          onChoose={(type) => void d.extract.finish(type)}
          onCancel={d.extract.cancel}
        />
      )}
    </div>
  );
}
