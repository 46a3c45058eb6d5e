// The memo browser's window keys: Ctrl-F to the search field, Escape, select all, the filter
// menu's letters and the list's navigation. Every branch that uses the press prevents its
// default; that tells the dispatcher it was taken.

import type { RefObject } from "react";
import { useKeyLayer } from "../app/keys";
import type { MemoView } from "../app/frameState";
import type { ListNavKeys } from "../kit/listNavKeys";
import type { FilterMenuView } from "./filters/AddFilterMenu";
import { removeMostRecentFilter, type FilterState } from "./filters/filterState";
import { isTextEntryTarget, listNavigation } from "./keys";
import type { MemoRow } from "./memoRow";
import { allSelected, type SelectionState } from "./selection/selection";

export interface BrowserKeyState {
  active: boolean;
  view: MemoView;
  menu: { open: boolean; view: FilterMenuView };
  sel: SelectionState;
  highlight: number | null;
  visibleRows: readonly MemoRow[];
  /** False while the shown rows are only the head of what they will be: keys that reach their
   *  end wait for the rest. */
  whole: boolean;
  navKeys: ListNavKeys;
  open: (id: string) => void;
}

export interface BrowserKeyActions {
  searchRef: RefObject<HTMLInputElement | null>;
  setMenu: (update: (m: { open: boolean; view: FilterMenuView }) => { open: boolean; view: FilterMenuView }) => void;
  exitSelection: () => void;
  changeSelection: (next: SelectionState) => void;
  setFilter: (update: (f: FilterState) => FilterState) => void;
  setHighlight: (index: number | null) => void;
  /** Selects every shown row once the whole list is read. */
  selectAllWhenWhole: () => void;
}

export function useBrowserKeys(state: RefObject<BrowserKeyState>, actions: BrowserKeyActions): void {
  useKeyLayer("view", true, (e) => {
    handleBrowserKey(e, state.current, actions);
    return e.defaultPrevented;
  });
}

function handleBrowserKey(e: KeyboardEvent, s: BrowserKeyState, a: BrowserKeyActions): void {
  if (!s.active || e.defaultPrevented) return;
  const key = e.key;
  const mod = e.metaKey || e.ctrlKey;
  if (mod && !e.altKey && !e.shiftKey && key.toLowerCase() === "f") {
    e.preventDefault();
    a.searchRef.current?.focus();
    a.searchRef.current?.select();
    return;
  }
  if (isTextEntryTarget(e.target) || isTextEntryTarget(document.activeElement)) return;

  if (key === "Escape") {
    if (s.menu.open) {
      e.preventDefault();
      a.setMenu((m) => ({ ...m, open: false }));
      return;
    }
    if (s.sel.selectMode) {
      e.preventDefault();
      a.exitSelection();
      return;
    }
  }
  if (mod && !e.altKey && !e.shiftKey && key.toLowerCase() === "a") {
    if (s.view === "list" && !s.menu.open && s.visibleRows.length > 0) {
      e.preventDefault();
      if (s.whole) a.changeSelection(allSelected(s.visibleRows.map((r) => r.node.id)));
      else a.selectAllWhenWhole();
    }
    return;
  }
  if (!mod && !e.altKey) {
    if (e.shiftKey && key === "F") {
      e.preventDefault();
      a.setFilter((f) => removeMostRecentFilter(f));
      return;
    }
    const opens: Record<string, FilterMenuView> = { f: "root", t: "tags", l: "linkTypes" };
    if (!e.shiftKey && opens[key] !== undefined) {
      e.preventDefault();
      const view = opens[key];
      a.setMenu(() => ({ open: true, view }));
      return;
    }
  }
  if (s.view !== "list" || s.sel.selectMode || s.menu.open) return;
  if (!s.whole && mod) return;
  const result = listNavigation(e, s.visibleRows.length, s.highlight, s.navKeys);
  if (!result) return;
  e.preventDefault();
  if (result.kind === "clear") a.setHighlight(null);
  else if (result.kind === "move") a.setHighlight(result.index);
  else s.open(s.visibleRows[result.index].node.id);
}
