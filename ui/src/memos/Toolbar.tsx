// The browser's toolbar: the search field, the view switcher and the "New" split button.

import { forwardRef, useRef } from "react";
import type { MemoView } from "../app/frameState";
import { Icon } from "../kit/Icon";
import type { IconName } from "../kit/icons";
import { displayTokens } from "../kit/accelerator";
import { usePressOutside } from "../kit/popover";
import { TEXTS } from "./texts";
import "./toolbar.css";

export const VIEWS: readonly { id: MemoView; label: string; icon: IconName }[] = [
  { id: "list", label: TEXTS.views.list, icon: "list" },
  { id: "map", label: TEXTS.views.map, icon: "pin" },
  { id: "timeline", label: TEXTS.views.timeline, icon: "timeline" },
  { id: "graph", label: TEXTS.views.graph, icon: "graph" },
];

export interface SearchFieldProps {
  value: string;
  onChange: (text: string) => void;
  /** Enter with text: the query is committed as a pill and the field empties. */
  onCommit: (text: string) => void;
  onClear: () => void;
  /** Given in the list view, where ArrowDown leaves the field. */
  onLeaveDown?: () => void;
}

export const SearchField = forwardRef<HTMLInputElement, SearchFieldProps>(function SearchField(
  { value, onChange, onCommit, onClear, onLeaveDown },
  ref,
) {
  return (
    <div className="node-list__search">
      <Icon name="search" size={14} className="node-list__search-icon" />
      <input
        ref={ref}
        className="node-list__search-input"
        type="text"
        value={value}
        placeholder={TEXTS.searchPlaceholder}
        aria-label={TEXTS.searchLabel}
        spellCheck={false}
        onChange={(e) => onChange(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter" && value.trim() !== "") {
            e.preventDefault();
            onCommit(value.trim());
          } else if (e.key === "Escape") {
            e.preventDefault();
            e.stopPropagation();
            e.currentTarget.blur();
          } else if (e.key === "ArrowDown" && onLeaveDown) {
            e.preventDefault();
            e.currentTarget.blur();
            onLeaveDown();
          }
        }}
        data-testid="memo-search"
      />
      {value !== "" ? (
        <button type="button" className="node-list__search-clear" aria-label={TEXTS.clearSearch} title={TEXTS.clearSearch} onClick={onClear}>
          <Icon name="x" size={12} strokeWidth={2} />
        </button>
      ) : (
        <span className="node-list__search-hint" aria-hidden="true">
          {displayTokens("CommandOrControl+F").map((t, i) => (
            <kbd key={i}>{t}</kbd>
          ))}
        </span>
      )}
    </div>
  );
});

export function ViewSwitcher({ view, onView }: { view: MemoView; onView: (view: MemoView) => void }) {
  const index = Math.max(0, VIEWS.findIndex((v) => v.id === view));
  return (
    <div className="node-list__view-switcher" role="group" aria-label={TEXTS.viewSwitcher} data-active={index}>
      {VIEWS.map((v) => {
        const active = v.id === view;
        return (
          <button
            key={v.id}
            type="button"
            className={active ? "node-list__view node-list__view--active" : "node-list__view"}
            title={v.label}
            aria-label={v.label}
            aria-pressed={active}
            onClick={() => onView(v.id)}
            data-testid={`view-${v.id}`}
          >
            <Icon name={v.icon} size={14} />
            {active && <span className="node-list__view-label">{v.label}</span>}
            {active && <span className="node-list__view-indicator" aria-hidden="true" />}
          </button>
        );
      })}
    </div>
  );
}

export interface NewButtonProps {
  creating: boolean;
  onCreate: () => void;
  open: boolean;
  onOpenChange: (open: boolean) => void;
  /** "Show hidden" / "Lock vault": only with a vault. */
  vault: { exists: boolean; unlocked: boolean } | null;
  onVault: () => void;
  /** "Select" / "Exit selection": only in the list view. */
  selection: { selectMode: boolean } | null;
  onSelection: () => void;
}

export function NewButton({ creating, onCreate, open, onOpenChange, vault, onVault, selection, onSelection }: NewButtonProps) {
  const wrapRef = useRef<HTMLDivElement>(null);
  usePressOutside(open, [wrapRef], () => onOpenChange(false));
  return (
    <div ref={wrapRef} className="node-list__new">
      <button
        type="button"
        className="node-list__new-main"
        title={TEXTS.newMemoTitle}
        disabled={creating}
        onClick={onCreate}
        data-testid="new-memo"
      >
        <Icon name="plus" size={14} strokeWidth={2} />
        {TEXTS.newMemo}
      </button>
      <button
        type="button"
        className="node-list__new-more"
        title={TEXTS.moreActions}
        aria-label={TEXTS.moreActions}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => onOpenChange(!open)}
        data-testid="new-more"
      >
        <Icon name="chevron-down" size={13} />
      </button>
      {open && (
        <div className="node-list__new-menu" role="menu">
          {vault?.exists && (
            <button
              type="button"
              role="menuitemcheckbox"
              aria-checked={vault.unlocked}
              className="node-list__new-item"
              onClick={() => {
                onOpenChange(false);
                onVault();
              }}
            >
              <Icon name={vault.unlocked ? "lock" : "eye"} size={14} />
              {vault.unlocked ? TEXTS.lockVault : TEXTS.showHidden}
              {vault.unlocked && <Icon name="check" size={13} className="node-list__new-check" />}
            </button>
          )}
          {selection && (
            <button
              type="button"
              role="menuitem"
              className="node-list__new-item"
              onClick={() => {
                onOpenChange(false);
                onSelection();
              }}
            >
              <Icon name={selection.selectMode ? "x" : "check"} size={14} />
              {selection.selectMode ? TEXTS.exitSelection : TEXTS.select}
            </button>
          )}
        </div>
      )}
    </div>
  );
}
