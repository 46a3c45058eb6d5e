// The tag picker (block `tag-picker`): a "+ <label>" trigger opening a searchable list box of
// tags, optionally with a row that creates a tag from the query. Used by the memo detail and
// the selection panel.

import { useEffect, useId, useMemo, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { errorText } from "../../ipc";
import { Icon } from "../Icon";
import { normalizeForSearch } from "../../services/node.service";
import { clampLeft, useAnchoredPlacement, usePressOutside } from "../popover";
import { SearchListRow, useSearchList } from "../SearchList";
import { TagChip } from "./TagChip";
import { TEXTS } from "./texts";
import "./tag-picker.css";

export interface PickerTag {
  id: string;
  name: string;
  colorHex: string;
}

export interface TagPickerProps<T extends PickerTag = PickerTag> {
  /** The tags offered, in the order they are listed. */
  tags: readonly T[];
  /** A tag was chosen; the picker stays open with its field focused. */
  onPick: (tag: T) => void | Promise<unknown>;
  /** When given, a row creates a tag named after the trimmed query; a rejection's text is
   *  shown under the list. */
  onCreate?: (name: string) => Promise<unknown>;
  /** Lower-case names of every existing tag (not only the offered ones): "Create" is not
   *  offered for these. Defaults to the offered tags' names. */
  existingNames?: ReadonlySet<string>;
  /** Trigger label (default "Tag"). */
  label?: string;
  /** Raise to open the picker from outside. */
  openSignal?: number;
  disabled?: boolean;
  className?: string;
}

const WIDTH = 240;
const MIN_HEIGHT = 160;

export interface PickerPlacement {
  left: number;
  top?: number;
  bottom?: number;
  width: number;
  maxHeight: number;
}

/** Below the trigger when there is room for 160 px or at least as much as above; else above. */
export function tagPickerPlacement(rect: DOMRect, viewport: { width: number; height: number }): PickerPlacement {
  const left = clampLeft(rect.left, WIDTH, viewport.width);
  const roomBelow = viewport.height - rect.bottom - 12;
  const roomAbove = rect.top - 12;
  const below = roomBelow >= MIN_HEIGHT || roomBelow >= roomAbove;
  const maxHeight = Math.max(MIN_HEIGHT, below ? roomBelow : roomAbove);
  return below
    ? { left, top: rect.bottom + 4, width: WIDTH, maxHeight }
    : { left, bottom: viewport.height - rect.top + 4, width: WIDTH, maxHeight };
}

/** The offered tags whose name contains the query (both in search form). */
export function matchingTags<T extends PickerTag>(tags: readonly T[], query: string): T[] {
  const needle = normalizeForSearch(query.trim());
  if (!needle) return [...tags];
  return tags.filter((t) => normalizeForSearch(t.name).includes(needle));
}

export function TagPicker<T extends PickerTag>({
  tags,
  onPick,
  onCreate,
  existingNames,
  label = TEXTS.pickerDefaultLabel,
  openSignal,
  disabled,
  className,
}: TagPickerProps<T>) {
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState("");
  const [creating, setCreating] = useState<string | null>(null);
  const [createError, setCreateError] = useState<string | null>(null);
  const triggerRef = useRef<HTMLButtonElement>(null);
  const popoverRef = useRef<HTMLDivElement>(null);
  const inputRef = useRef<HTMLInputElement>(null);
  const listId = useId();

  const placement = useAnchoredPlacement(open, triggerRef, tagPickerPlacement);
  const close = () => {
    setOpen(false);
    setQuery("");
    setCreateError(null);
  };
  usePressOutside(open, [triggerRef, popoverRef], close);

  // An open signal from the caller opens the picker (not on the first render).
  const lastSignal = useRef(openSignal);
  useEffect(() => {
    if (openSignal === lastSignal.current) return;
    lastSignal.current = openSignal;
    if (!disabled) setOpen(true);
  }, [openSignal, disabled]);

  const placed = placement !== null;
  useEffect(() => {
    if (open) inputRef.current?.focus();
  }, [open, placed]);

  const trimmed = query.trim();
  const matches = useMemo(() => matchingTags(tags, query), [tags, query]);
  const names = useMemo(
    () => existingNames ?? new Set(tags.map((t) => t.name.toLowerCase())),
    [existingNames, tags],
  );
  const canCreate = onCreate !== undefined && trimmed !== "" && !names.has(trimmed.toLowerCase());
  const rowCount = matches.length + (canCreate ? 1 : 0);

  const list = useSearchList(rowCount, [query]);

  const afterChoice = () => {
    setQuery("");
    inputRef.current?.focus();
  };

  const pick = (tag: T) => {
    void Promise.resolve(onPick(tag)).catch(() => {});
    afterChoice();
  };

  const create = async () => {
    if (!onCreate || creating !== null) return;
    const name = trimmed;
    setCreating(name);
    setCreateError(null);
    try {
      await onCreate(name);
      afterChoice();
    } catch (error) {
      setCreateError(errorText(error));
    } finally {
      setCreating(null);
    }
  };

  const activate = (index: number) => {
    if (index < matches.length) pick(matches[index]);
    else if (canCreate) void create();
  };

  // An Enter that opened the picker from its trigger is still down when the field takes the
  // focus; its repeats (marked or not, by engine) must not pick the first row.
  const openingEnter = useRef(false);
  const releaseKey = (e: React.KeyboardEvent) => {
    if (e.key === "Enter") openingEnter.current = false;
  };

  const onKeyDown = (e: React.KeyboardEvent) => {
    if (e.key === "Enter" && (e.repeat || openingEnter.current)) {
      e.preventDefault();
      return;
    }
    if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      close();
      triggerRef.current?.focus();
    } else list.navigate(e, activate);
  };

  const emptyText = tags.length === 0 || trimmed === "" ? TEXTS.pickerNoMore : TEXTS.pickerNoMatch(trimmed);
  const lowerLabel = label.toLowerCase();

  return (
    <>
      <button
        ref={triggerRef}
        type="button"
        className={className ? `tag-picker__trigger ${className}` : "tag-picker__trigger"}
        title={`Add ${lowerLabel}`}
        aria-label={`Add ${lowerLabel}`}
        aria-haspopup="listbox"
        aria-expanded={open}
        disabled={disabled}
        onKeyDown={(e) => {
          if (e.key === "Enter" && !open) openingEnter.current = true;
        }}
        onKeyUp={releaseKey}
        onPointerDown={() => (openingEnter.current = false)}
        onClick={() => (open ? close() : setOpen(true))}
      >
        <Icon name="plus" size={12} strokeWidth={2} />
        <span>{label}</span>
      </button>
      {open &&
        placement &&
        createPortal(
          <div
            ref={popoverRef}
            className="tag-picker"
            style={{
              left: placement.left,
              top: placement.top,
              bottom: placement.bottom,
              width: placement.width,
              maxHeight: placement.maxHeight,
            }}
            onKeyDown={onKeyDown}
            onKeyUp={releaseKey}
            data-testid="tag-picker"
          >
            <input
              ref={inputRef}
              className="tag-picker__search kit-menu__search"
              type="text"
              value={query}
              maxLength={256}
              placeholder={onCreate ? TEXTS.pickerSearchCreate : TEXTS.pickerSearch}
              aria-controls={listId}
              aria-activedescendant={rowCount > 0 ? `${listId}-${list.active}` : undefined}
              onChange={(e) => {
                setQuery(e.target.value);
                setCreateError(null);
              }}
            />
            <ul ref={list.listRef} id={listId} className="tag-picker__list" role="listbox" aria-label={label}>
              {matches.map((tag, index) => (
                <SearchListRow
                  key={tag.id}
                  id={`${listId}-${index}`}
                  list={list}
                  index={index}
                  className="tag-picker__row"
                  activeClassName="tag-picker__row--active"
                  onPick={() => pick(tag)}
                >
                  <TagChip tag={tag} />
                </SearchListRow>
              ))}
              {canCreate && (
                <SearchListRow
                  id={`${listId}-${matches.length}`}
                  list={list}
                  index={matches.length}
                  disabled={creating !== null}
                  title={TEXTS.pickerCreateTitle(trimmed)}
                  className="tag-picker__row tag-picker__row--create"
                  activeClassName="tag-picker__row--active"
                  onPick={() => void create()}
                >
                  <Icon name="plus" size={12} strokeWidth={2} />
                  <span>{creating !== null ? TEXTS.pickerCreating(creating) : TEXTS.pickerCreate(trimmed)}</span>
                </SearchListRow>
              )}
              {rowCount === 0 && <li className="tag-picker__empty">{emptyText}</li>}
            </ul>
            {createError && (
              <p className="tag-picker__error" role="alert">
                {createError}
              </p>
            )}
          </div>,
          document.body,
        )}
    </>
  );
}
