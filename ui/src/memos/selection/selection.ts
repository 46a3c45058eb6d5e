// Selection rules of the list view: toggling, Shift-click ranges and what a click means.

export interface SelectionState {
  selectMode: boolean;
  selected: ReadonlySet<string>;
  anchor: string | null;
}

export const NO_SELECTION: SelectionState = { selectMode: false, selected: new Set(), anchor: null };

export function toggled(state: SelectionState, id: string): SelectionState {
  const selected = new Set(state.selected);
  if (selected.has(id)) selected.delete(id);
  else selected.add(id);
  return { selectMode: true, selected, anchor: id };
}

/**
 * Shift-click. Outside select mode: select mode with the memo alone. In select mode: every
 * visible row from the anchor (or the memo itself) to the memo is added; when either is not
 * visible, only the memo is toggled.
 */
export function rangeSelected(state: SelectionState, id: string, visibleIds: readonly string[]): SelectionState {
  if (!state.selectMode) return { selectMode: true, selected: new Set([id]), anchor: id };
  const anchor = state.anchor ?? id;
  const from = visibleIds.indexOf(anchor);
  const to = visibleIds.indexOf(id);
  if (from < 0 || to < 0) return toggled(state, id);
  const selected = new Set(state.selected);
  for (let i = Math.min(from, to); i <= Math.max(from, to); i++) selected.add(visibleIds[i]);
  return { selectMode: true, selected, anchor };
}

export function allSelected(visibleIds: readonly string[]): SelectionState {
  return { selectMode: true, selected: new Set(visibleIds), anchor: null };
}

export type ClickAction = "open" | "toggle" | "range";

/** A plain click opens (toggles in select mode); Shift alone selects a range; Command or
 *  Control toggles. */
export function clickAction(
  e: { shiftKey: boolean; metaKey: boolean; ctrlKey: boolean; altKey: boolean },
  selectMode: boolean,
): ClickAction {
  if (e.shiftKey && !e.metaKey && !e.ctrlKey && !e.altKey) return "range";
  if (e.metaKey || e.ctrlKey) return "toggle";
  return selectMode ? "toggle" : "open";
}

/** The selection without ids that no longer exist. */
export function withoutMissing(state: SelectionState, existing: ReadonlySet<string>): SelectionState {
  let missing = false;
  for (const id of state.selected) if (!existing.has(id)) missing = true;
  if (!missing && (state.anchor === null || existing.has(state.anchor))) return state;
  const selected = new Set([...state.selected].filter((id) => existing.has(id)));
  return { ...state, selected, anchor: state.anchor !== null && existing.has(state.anchor) ? state.anchor : null };
}

export interface SelectionTagChip {
  id: string;
  name: string;
  colorHex: string;
  /** Selected memos carrying it. */
  count: number;
}

/** Every tag on at least one selected memo, by count (most first), then by name. */
export function selectionTagChips(
  rows: readonly { tags: readonly { id: string; name: string; colorHex: string }[] }[],
): SelectionTagChip[] {
  const chips = new Map<string, SelectionTagChip>();
  for (const row of rows)
    for (const t of row.tags) {
      const chip = chips.get(t.id);
      if (chip) chip.count += 1;
      else chips.set(t.id, { id: t.id, name: t.name, colorHex: t.colorHex, count: 1 });
    }
  return [...chips.values()].sort((a, b) => b.count - a.count || a.name.localeCompare(b.name));
}
