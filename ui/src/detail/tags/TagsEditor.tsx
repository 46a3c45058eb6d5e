import { useEffect, useMemo, useRef, useState } from "react";
import { useKeyLayer } from "../../app/keys";
import type { TagRecord } from "../../db/schema";
import { TagChip } from "../../kit/tags/TagChip";
import { TagPicker } from "../../kit/tags/TagPicker";
import { isPlainPress } from "../plainKey";
import { DETAIL, tagRemovalWarning } from "../texts";

const ENTER_MS = 300;

export interface TagRemovalWarning {
  tag: TagRecord;
  dependents: TagRecord[];
}

export interface TagsEditorProps {
  tags: readonly TagRecord[];
  allTags: readonly TagRecord[];
  warning: TagRemovalWarning | null;
  onAdd: (tag: TagRecord) => void;
  /** Rejects with the failure the picker shows. */
  onCreate: (name: string) => Promise<void>;
  onRemove: (tag: TagRecord) => void;
  onConfirmRemoval: () => void;
  onCancelRemoval: () => void;
}

/** The memo's tags as large chips, the picker that adds them, and the implication warning. */
export function TagsEditor(props: TagsEditorProps) {
  const { tags, allTags } = props;
  const [entering, setEntering] = useState<ReadonlySet<string>>(new Set());
  const known = useRef<Set<string> | null>(null);

  // "t" opens the picker.
  const [openSignal, setOpenSignal] = useState(0);
  useKeyLayer("view", true, (e) => {
    if (!isPlainPress(e, "t")) return false;
    setOpenSignal((n) => n + 1);
    return true;
  });

  // A chip that has just appeared carries the enter modifier for a moment.
  useEffect(() => {
    const ids = new Set(tags.map((t) => t.id));
    const previous = known.current;
    known.current = ids;
    if (!previous) return;
    const fresh = [...ids].filter((id) => !previous.has(id));
    if (fresh.length === 0) return;
    setEntering(new Set(fresh));
    const timer = setTimeout(() => setEntering(new Set()), ENTER_MS);
    return () => clearTimeout(timer);
  }, [tags]);

  const offered = useMemo(() => {
    const on = new Set(tags.map((t) => t.id));
    return allTags.filter((t) => !on.has(t.id));
  }, [tags, allTags]);
  const existingNames = useMemo(() => new Set(allTags.map((t) => t.name.toLowerCase())), [allTags]);

  return (
    <div className="node-detail__tags" data-testid="detail-tags">
      {tags.map((tag) => (
        <TagChip
          key={tag.id}
          tag={tag}
          size="lg"
          className={entering.has(tag.id) ? "leading-tag--enter" : undefined}
          removeLabel={`Remove ${tag.name}`}
          onRemove={() => props.onRemove(tag)}
        />
      ))}
      <TagPicker
        tags={offered}
        existingNames={existingNames}
        label={DETAIL.tagPickerLabel}
        openSignal={openSignal}
        onPick={props.onAdd}
        onCreate={props.onCreate}
      />
      {props.warning && (
        <div className="node-detail__tag-warning" role="alertdialog" aria-label={tagRemovalWarning(props.warning.tag.name, props.warning.dependents.map((t) => t.name))}>
          <p className="node-detail__tag-warning-text">
            {tagRemovalWarning(
              props.warning.tag.name,
              props.warning.dependents.map((t) => t.name),
            )}
          </p>
          <div className="node-detail__tag-warning-buttons">
            <button type="button" className="node-detail__chip-button" onClick={props.onCancelRemoval}>
              {DETAIL.cancel}
            </button>
            <button type="button" className="node-detail__chip-button node-detail__chip-button--danger" onClick={props.onConfirmRemoval}>
              {DETAIL.removeAll}
            </button>
          </div>
        </div>
      )}
    </div>
  );
}
