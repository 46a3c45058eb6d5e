// Pieces the list and the graph form of the draft review share: the memo avatar, the tag
// editor, the possible-duplicate block and the "Add link" form with its memo choosers.

import { useState, type CSSProperties } from "react";
import { Icon } from "../kit";
import { useSearchList } from "../kit/SearchList";
import type { IconName } from "../kit/icons";
import { TagChip } from "../kit/tags/TagChip";
import { TagPicker } from "../kit/tags/TagPicker";
import { describeMemoTime, memoIconFor, recurrenceToRule } from "../services/node.service";
import type { TagRecord } from "../services/tag.service";
import type { GapUpdate } from "./review";
import type { Duplicates } from "./reviewData";
import type { NodeRef, ProposedNode } from "./types";

export const NEUTRAL = "oklch(0.72 0.01 250)";

export interface TagView {
  name: string;
  colorHex: string;
  isNew: boolean;
}

export function timeOf(memo: { date: string | null; dateEnd: string | null; recurrence: ProposedNode["recurrence"] }): string | null {
  const date = memo.date ? new Date(memo.date) : null;
  if (!date || Number.isNaN(date.getTime())) return null;
  const end = memo.dateEnd ? new Date(memo.dateEnd) : null;
  let rule: string | null = null;
  try {
    rule = memo.recurrence ? recurrenceToRule(memo.recurrence) : null;
  } catch {
    rule = null;
  }
  return describeMemoTime({ date, dateEnd: end && !Number.isNaN(end.getTime()) ? end : null, recurrenceRule: rule });
}

export function Avatar({
  url,
  tagNames,
  locationLabel,
  colorHex,
  cover,
  size = 22,
}: {
  url: string | null;
  tagNames: string[];
  locationLabel: string | null;
  colorHex: string;
  cover?: string | null;
  size?: number;
}) {
  const icon = memoIconFor({ url, tagNames, locationLabel }) as IconName;
  const style = { "--avatar-color": colorHex, width: size, height: size } as CSSProperties;
  return (
    <span className="draft-review__avatar" style={style} aria-hidden="true">
      {cover ? <img src={cover} alt="" /> : <Icon name={icon} size={Math.round(size * 0.6)} />}
    </span>
  );
}

export interface TagEditorProps {
  memo: ProposedNode;
  /** The matched memo's own tag ids. */
  onMemo: ReadonlySet<string>;
  removed: ReadonlySet<string>;
  added: readonly string[];
  tags: readonly TagRecord[];
  tagView(id: string): TagView;
  onToggleProposed(tagId: string): void;
  onRemoveAdded(tagId: string): void;
  onAdd(tagId: string): void;
  onCreate(name: string): Promise<void>;
}

export function TagEditor(p: TagEditorProps) {
  const { memo, onMemo, removed, added } = p;
  const offered = p.tags.filter((t) => !(memo.proposedTagIds.includes(t.id) && !removed.has(t.id)) && !added.includes(t.id) && !onMemo.has(t.id));
  return (
    <div className="draft-review__tags" data-testid="review-tags">
      {[...onMemo]
        .filter((id) => !memo.proposedTagIds.includes(id) && !added.includes(id))
        .map((id) => (
          <span key={`on-${id}`} className="draft-review__tag draft-review__tag--already" title="Already on this memo">
            <TagChip tag={p.tagView(id)} /> <em>already</em>
          </span>
        ))}
      {memo.proposedTagIds.map((id) => {
        const t = p.tagView(id);
        const off = removed.has(id);
        return (
          <span key={`p-${id}`} className={`draft-review__tag${off ? " draft-review__tag--dropped" : ""}${t.isNew ? " draft-review__tag--new" : ""}`}>
            <TagChip tag={t} title={t.isNew ? "New tag - created when you approve this draft" : undefined} />
            {t.isNew && <em>new</em>}
            {!off && onMemo.has(id) && <em>already</em>}
            <button
              type="button"
              className="draft-review__toggle"
              aria-label={off ? `Re-add tag ${t.name}` : `Remove tag ${t.name}`}
              onClick={() => p.onToggleProposed(id)}
            >
              {off ? "+" : "×"}
            </button>
          </span>
        );
      })}
      {added.map((id) => {
        const t = p.tagView(id);
        return (
          <span key={`a-${id}`} className="draft-review__tag draft-review__tag--added">
            <TagChip tag={t} onRemove={() => p.onRemoveAdded(id)} removeLabel={`Remove tag ${t.name}`} />
            <em>added</em>
          </span>
        );
      })}
      <TagPicker
        label="tag"
        tags={offered}
        existingNames={new Set(p.tags.map((t) => t.name.toLowerCase()))}
        onPick={(tag) => p.onAdd(tag.id)}
        onCreate={async (name) => {
          const trimmed = name.trim();
          if (trimmed) await p.onCreate(trimmed);
        }}
      />
    </div>
  );
}

const flatNote = (note: string) => {
  const flat = note.replace(/\s+/g, " ").trim();
  return flat.length > 120 ? `${flat.slice(0, 120)}…` : flat;
};

/** "may already exist": up to three memos of the same name, and the advice. */
export function DuplicateBlock({ found }: { found: Duplicates | undefined }) {
  if (!found || found.matches.length === 0) return null;
  const shown = found.matches.slice(0, 3);
  const more = found.matches.length - shown.length;
  return (
    <div className="draft-review__duplicates" data-testid="review-duplicates">
      <span className="draft-review__duplicates-title">
        <Icon name="alert" size={12} /> may already exist
      </span>
      {shown.map((m) => (
        <div key={m.id} className="draft-review__duplicate">
          <span className="draft-review__duplicate-name">{m.name}</span>
          {(found.tags.get(m.id) ?? []).map((t) => (
            <TagChip key={t.id} tag={t} />
          ))}
          {m.note && <span className="draft-review__duplicate-note">{flatNote(m.note)}</span>}
        </div>
      ))}
      {more > 0 && <span className="draft-review__duplicate-more">and {more} more with the same name</span>}
      <span className="draft-review__duplicate-hint">If this is the same thing, remove the proposed memo; if it is a different kind of thing, keep it.</span>
    </div>
  );
}

export interface Choice {
  ref: NodeRef;
  name: string;
  key: string;
}

function MemoChooser({ choices, value, onChange, label }: { choices: Choice[]; value: Choice | null; onChange(c: Choice | null): void; label: string }) {
  const [query, setQuery] = useState("");
  const [open, setOpen] = useState(false);
  const shown = choices.filter((c) => c.name.toLowerCase().includes(query.toLowerCase())).slice(0, 8);
  const list = useSearchList<HTMLSpanElement>(shown.length, [query]);
  if (value)
    return (
      <button type="button" className="draft-review__chosen" onClick={() => onChange(null)} aria-label={`${label}: ${value.name}`}>
        {value.name} ×
      </button>
    );
  return (
    <span className="draft-review__chooser">
      <input
        aria-label={label}
        value={query}
        placeholder={label}
        onFocus={() => setOpen(true)}
        onChange={(e) => {
          setQuery(e.target.value);
          setOpen(true);
        }}
        onKeyDown={(e) => {
          if (e.key === "Escape" && open) {
            setOpen(false);
            e.stopPropagation();
            return;
          }
          list.navigate(e, (i) => onChange(shown[i]));
        }}
      />
      {open && (
        <span className="draft-review__options" role="listbox" ref={list.listRef}>
          {shown.length === 0 && <span className="draft-review__empty">No matching memos.</span>}
          {shown.map((c, i) => (
            <button
              key={c.key}
              type="button"
              role="option"
              data-index={i}
              aria-selected={i === list.active}
              className={`draft-review__option${i === list.active ? " draft-review__option--on" : ""}`}
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => onChange(c)}
            >
              {c.name}
            </button>
          ))}
        </span>
      )}
    </span>
  );
}

export function LinkForm({
  choices,
  edgeTypes,
  onAdd,
  fixedSource,
}: {
  choices: Choice[];
  edgeTypes: { id: string; name: string }[];
  onAdd(from: NodeRef, type: string, to: NodeRef): void;
  /** The inspected memo, when the form starts at it. */
  fixedSource?: Choice;
}) {
  const [open, setOpen] = useState(false);
  const [chosenFrom, setFrom] = useState<Choice | null>(null);
  const [to, setTo] = useState<Choice | null>(null);
  const [type, setType] = useState("");
  const from = fixedSource ?? chosenFrom;
  const close = () => {
    setOpen(false);
    setFrom(null);
    setTo(null);
    setType("");
  };
  const targets = choices.filter((c) => c.key !== from?.key);
  if (fixedSource ? targets.length < 1 : choices.length < 2) return null;
  if (!open)
    return (
      <button type="button" className="draft-review__add-link" onClick={() => setOpen(true)}>
        <Icon name="plus" size={12} /> Add link
      </button>
    );
  const ready = from && to && type && from.key !== to.key;
  return (
    <div
      className="draft-review__link-form"
      data-testid="review-link-form"
      onKeyDown={(e) => {
        if (e.key === "Escape") close();
      }}
    >
      {!fixedSource && <MemoChooser label="Source memo" choices={choices} value={chosenFrom} onChange={setFrom} />}
      <select aria-label="Link type" value={type} onChange={(e) => setType(e.target.value)}>
        <option value="">{edgeTypes.length ? "Link type…" : "No link types yet"}</option>
        {edgeTypes.map((t) => (
          <option key={t.id} value={t.id}>
            {t.name}
          </option>
        ))}
      </select>
      <Icon name="arrowRight" size={12} />
      <MemoChooser label="Target memo" choices={targets} value={to} onChange={setTo} />
      <button
        type="button"
        disabled={!ready}
        onClick={() => {
          if (!ready) return;
          onAdd(from.ref, type, to.ref);
          close();
        }}
      >
        Add
      </button>
      <button type="button" onClick={close}>
        Cancel
      </button>
    </div>
  );
}

export function GapList({ updates, refused, onToggle }: { updates: GapUpdate[]; refused: ReadonlySet<string>; onToggle(key: string): void }) {
  return (
    <div className="draft-review__updates">
      <span className="draft-review__label">fills gaps on the existing memo</span>
      {updates.map((u) => (
        <div key={u.key} className={`draft-review__update${refused.has(u.key) ? " draft-review__update--dropped" : ""}`}>
          <span className="draft-review__label">{u.label}</span> <span>{u.value}</span>
          <button
            type="button"
            className="draft-review__toggle"
            aria-label={refused.has(u.key) ? `Accept ${u.label} update` : `Refuse ${u.label} update`}
            onClick={() => onToggle(u.key)}
          >
            {refused.has(u.key) ? "+" : "×"}
          </button>
        </div>
      ))}
    </div>
  );
}
