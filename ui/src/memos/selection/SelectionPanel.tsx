// The selection panel (block `selection-panel`): the selection's count and tags, and the bulk
// actions that exist in this build.

import { useMemo, useState } from "react";
import type { EdgeTypeRecord, TagRecord } from "../../db/schema";
import { Icon } from "../../kit/Icon";
import { BatchLinkPicker } from "./BatchLinkPicker";
import type { MemoRow } from "../memoRow";
import { selectionTagChips } from "./selection";
import { TagChip } from "../../kit/tags/TagChip";
import { TagPicker } from "../../kit/tags/TagPicker";
import { TEXTS } from "../texts";
import "./selection-panel.css";

export type DeleteConfirm = "closed" | "open" | "running";

export interface SelectionPanelProps {
  /** Selected ids (the total the chips count against). */
  selectedCount: number;
  /** The loaded rows of the selected memos. */
  selectedRows: readonly MemoRow[];
  allTags: readonly TagRecord[];
  edgeTypes: readonly EdgeTypeRecord[];
  /** Memos that are neither hidden nor selected. */
  linkCandidates: readonly MemoRow[];
  bulkError: string | null;
  deleteConfirm: DeleteConfirm;
  onClear: () => void;
  onExit: () => void;
  onAddTag: (tag: TagRecord) => Promise<void>;
  onCreateTag: (name: string) => Promise<void>;
  onRemoveTag: (tagId: string, name: string) => void;
  onCreateEdgeType: (name: string) => Promise<EdgeTypeRecord>;
  onLink: (targetId: string, edgeTypeId: string) => void;
  /** Offered when the AI queue is in the build. */
  onReclassify?: () => void;
  onProposeVocabulary?: () => void;
  /** Exports the selection; null where export is not in the build. */
  onExport: (() => void) | null;
  /** Null where the vault is not built in. */
  onHide: (() => void) | null;
  hiding: boolean;
  onAskDelete: () => void;
  onCancelDelete: () => void;
  onDelete: () => void;
  /** Inline above the filter bar (sidebar collapsed) rather than in the sidebar. */
  inline: boolean;
}

export function SelectionPanel(props: SelectionPanelProps) {
  const { selectedCount: total, selectedRows, allTags, bulkError, deleteConfirm } = props;
  const [linking, setLinking] = useState(false);
  const chips = useMemo(() => selectionTagChips(selectedRows), [selectedRows]);
  const offered = useMemo(() => {
    const onChips = new Set(chips.map((c) => c.id));
    return allTags.filter((t) => !onChips.has(t.id));
  }, [allTags, chips]);
  const existingNames = useMemo(() => new Set(allTags.map((t) => t.name.toLowerCase())), [allTags]);
  const className = props.inline ? "selection-panel selection-panel--inline" : "selection-panel";

  if (total === 0)
    return (
      <section className={`${className} selection-panel--empty`} aria-label="Selection" data-testid="selection-panel">
        <p className="selection-panel__hint">{TEXTS.selectHint}</p>
        <button type="button" className="selection-panel__button" onClick={props.onExit}>
          {TEXTS.exitSelection}
        </button>
      </section>
    );

  const partial = chips.some((c) => c.count < total);
  return (
    <section className={className} aria-label="Selection" data-testid="selection-panel">
      <header className="selection-panel__header">
        <span className="selection-panel__count" data-testid="selection-count">
          {total}
        </span>
        <span className="selection-panel__selected">{TEXTS.selectedCount}</span>
        <button type="button" className="selection-panel__link-button" onClick={props.onClear}>
          {TEXTS.clearSelection}
        </button>
        <button
          type="button"
          className="selection-panel__close"
          aria-label={TEXTS.exitSelection}
          title={TEXTS.exitSelection}
          onClick={props.onExit}
        >
          <Icon name="x" size={13} strokeWidth={2} />
        </button>
      </header>

      <div className="selection-panel__section">
        <div className="selection-panel__section-head">
          <span className="selection-panel__eyebrow">{TEXTS.tagsSection}</span>
          <TagPicker
            tags={offered}
            existingNames={existingNames}
            label={TEXTS.add}
            onPick={(tag) => props.onAddTag(tag as TagRecord)}
            onCreate={props.onCreateTag}
          />
        </div>
        {chips.length === 0 ? (
          <p className="selection-panel__muted">{TEXTS.noTagsOnSelection}</p>
        ) : (
          <div className="selection-panel__chips">
            {chips.map((chip) => {
              const all = chip.count >= total;
              return (
                <TagChip
                  key={chip.id}
                  tag={chip}
                  partial={all ? undefined : { count: chip.count, total }}
                  onRemove={() => props.onRemoveTag(chip.id, chip.name)}
                  removeLabel={all ? TEXTS.removeFromAll(chip.name) : TEXTS.removeFromSome(chip.name, chip.count)}
                  removeTitle={all ? TEXTS.removeFromAllTitle : TEXTS.removeFromSomeTitle(chip.count)}
                />
              );
            })}
          </div>
        )}
        {partial && <p className="selection-panel__legend">{TEXTS.dashedLegend(total)}</p>}
      </div>

      {bulkError && (
        <p className="selection-panel__error" role="alert" data-testid="bulk-error">
          {bulkError}
        </p>
      )}

      <div className="selection-panel__actions">
        {linking ? (
          <BatchLinkPicker
            edgeTypes={props.edgeTypes}
            candidates={props.linkCandidates}
            onCreateEdgeType={props.onCreateEdgeType}
            onLink={props.onLink}
            onClose={() => setLinking(false)}
          />
        ) : (
          <button type="button" className="selection-panel__action" onClick={() => setLinking(true)}>
            <Icon name="link" size={14} />
            {TEXTS.linkTo}
          </button>
        )}
        {!linking && props.onReclassify && (
          <button type="button" className="selection-panel__action" onClick={props.onReclassify}>
            <Icon name="sparkle" size={14} />
            {TEXTS.reclassify}
          </button>
        )}
        {!linking && props.onProposeVocabulary && (
          <button type="button" className="selection-panel__action" onClick={props.onProposeVocabulary}>
            <Icon name="sparkle" size={14} />
            {TEXTS.proposeVocabulary}
          </button>
        )}
        {props.onExport && !linking && (
          <button type="button" className="selection-panel__action" onClick={props.onExport}>
            <Icon name="download" size={14} />
            {TEXTS.exportSelection}
          </button>
        )}
      </div>

      <div className="selection-panel__danger-zone">
        {props.onHide && (
          <button type="button" className="selection-panel__action" disabled={props.hiding} onClick={props.onHide}>
            <Icon name="lock" size={14} />
            {props.hiding ? TEXTS.hiding : TEXTS.hide}
          </button>
        )}
        {deleteConfirm === "closed" ? (
          <button type="button" className="selection-panel__action selection-panel__action--danger" onClick={props.onAskDelete}>
            <Icon name="trash" size={14} />
            {TEXTS.delete}
          </button>
        ) : (
          <div className="selection-panel__confirm">
            <button
              type="button"
              className="selection-panel__action selection-panel__action--danger selection-panel__action--solid"
              disabled={deleteConfirm === "running"}
              onClick={props.onDelete}
            >
              {deleteConfirm === "running" ? TEXTS.deleting : TEXTS.deleteN(total)}
            </button>
            <button
              type="button"
              className="selection-panel__action"
              disabled={deleteConfirm === "running"}
              onClick={props.onCancelDelete}
            >
              {TEXTS.cancel}
            </button>
          </div>
        )}
      </div>
    </section>
  );
}
