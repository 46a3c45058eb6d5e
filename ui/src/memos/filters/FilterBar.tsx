// The filter bar (row `node-list__filter-row`): the focus pill, one pill per filter, the "Add
// filter" button with its menu, "Clear all" and the counts.

import { useRef } from "react";
import { Icon } from "../../kit/Icon";
import { AddFilterMenu, type FilterMenuView } from "./AddFilterMenu";
import { pillsOf, type FilterOption, type Pill } from "./filterPills";
import { EMPTY_FILTER, MAX_FOCUS_DEPTH, MIN_FOCUS_DEPTH, isFilterActive, withoutFocus, type FilterState } from "./filterState";
import { TEXTS } from "../texts";
import "./filter-bar.css";

export interface FilterBarProps {
  filter: FilterState;
  onChange: (filter: FilterState) => void;
  /** The query as a pill: its text, or null while it is still being typed in the search field. */
  committedQuery: string | null;
  /** Name of the focus memo, or null when it is not loaded. */
  focusName: string | null;
  tagOptions: readonly FilterOption[];
  edgeTypeOptions: readonly FilterOption[];
  menuOpen: boolean;
  menuView: FilterMenuView;
  onOpenMenu: (view: FilterMenuView) => void;
  onCloseMenu: () => void;
  /** `matching` is null while not every memo is read. */
  stats: { total: number; matching: number | null; tags: number };
}

export function FilterBar({
  filter,
  onChange,
  committedQuery,
  focusName,
  tagOptions,
  edgeTypeOptions,
  menuOpen,
  menuView,
  onOpenMenu,
  onCloseMenu,
  stats,
}: FilterBarProps) {
  const addRef = useRef<HTMLButtonElement>(null);
  const tagNames = new Map(tagOptions.map((o) => [o.id, o.name]));
  const typeNames = new Map(edgeTypeOptions.map((o) => [o.id, o.name]));
  const pills = pillsOf(
    filter,
    committedQuery,
    (id) => tagNames.get(id) ?? id,
    (id) => typeNames.get(id) ?? id,
  );
  const active = isFilterActive(filter);
  const depth = filter.focusDepth;
  const setDepth = (d: number) => onChange({ ...filter, focusDepth: d, focusExpanded: [] });

  return (
    <div className="node-list__filter-row" data-testid="filter-bar">
      <span className="node-list__filter-label">{TEXTS.filterBy}</span>
      {filter.focusNodeId !== null && (
        <span className="filter-pill filter-pill--focus" data-testid="focus-pill">
          <Icon name="graph" size={13} />
          <span className="filter-pill__label">{TEXTS.focus}</span>
          <span className="filter-pill__value">{focusName ?? TEXTS.focusFallbackName}</span>
          <span className="filter-pill__stepper">
            <button
              type="button"
              className="filter-pill__step"
              aria-label={TEXTS.fewerLevels}
              title={TEXTS.fewerLevels}
              disabled={depth <= MIN_FOCUS_DEPTH}
              onClick={() => setDepth(depth - 1)}
            >
              <Icon name="chevron-left" size={11} strokeWidth={2} />
            </button>
            <span className="filter-pill__depth">{TEXTS.levels(depth)}</span>
            <button
              type="button"
              className="filter-pill__step"
              aria-label={TEXTS.moreLevels}
              title={TEXTS.moreLevels}
              disabled={depth >= MAX_FOCUS_DEPTH}
              onClick={() => setDepth(depth + 1)}
            >
              <Icon name="chevron-right" size={11} strokeWidth={2} />
            </button>
          </span>
          <button
            type="button"
            className="filter-pill__remove"
            aria-label={TEXTS.removeFocus}
            title={TEXTS.removeFocus}
            onClick={() => onChange(withoutFocus(filter))}
          >
            <Icon name="x" size={11} strokeWidth={2} />
          </button>
        </span>
      )}
      {pills.map((pill) => (
        <FilterPill key={pill.key} pill={pill} onChange={onChange} />
      ))}
      <button
        ref={addRef}
        type="button"
        className="node-list__add-filter"
        aria-haspopup="menu"
        aria-expanded={menuOpen}
        onClick={() => (menuOpen ? onCloseMenu() : onOpenMenu("root"))}
      >
        <Icon name="plus" size={12} strokeWidth={2} />
        {pills.length > 0 ? TEXTS.addFilter : TEXTS.addAFilter}
        <kbd className="node-list__keycap">F</kbd>
      </button>
      <span className="node-list__filter-spacer" />
      {active && (
        <button type="button" className="node-list__clear-all" onClick={() => onChange(EMPTY_FILTER)}>
          {TEXTS.clearAll}
        </button>
      )}
      <span className="node-list__filter-stats" data-testid="filter-stats">
        {active && stats.matching !== null ? TEXTS.matchingOf(stats.matching, stats.total) : TEXTS.totals(stats.total, stats.tags)}
      </span>
      {menuOpen && (
        <AddFilterMenu
          anchor={addRef}
          view={menuView}
          onView={onOpenMenu}
          onClose={onCloseMenu}
          filter={filter}
          onChange={onChange}
          tagOptions={tagOptions}
          edgeTypeOptions={edgeTypeOptions}
        />
      )}
    </div>
  );
}

function FilterPill({ pill, onChange }: { pill: Pill; onChange: (f: FilterState) => void }) {
  const classes = ["filter-pill", pill.value === null ? "filter-pill--presence" : "filter-pill--value"];
  if (pill.negated) classes.push("filter-pill--negated");
  return (
    <span className={classes.join(" ")} data-testid="filter-pill">
      <Icon name={pill.icon} size={13} />
      {pill.value === null ? (
        <span className="filter-pill__label">{pill.label}</span>
      ) : (
        <>
          {pill.negate && (
            <button
              type="button"
              className="filter-pill__not"
              aria-pressed={pill.negated}
              aria-label={pill.negated ? TEXTS.stopExcluding(pill.label) : TEXTS.negate(pill.label)}
              title={pill.negated ? TEXTS.stopExcluding(pill.label) : TEXTS.negate(pill.label)}
              onClick={() => onChange(pill.negate!())}
            >
              {TEXTS.not}
            </button>
          )}
          <span className="filter-pill__label">{pill.label}:</span>
          <span className="filter-pill__value">{pill.value}</span>
        </>
      )}
      <button
        type="button"
        className="filter-pill__remove"
        aria-label={TEXTS.removeFilter(pill.label)}
        title={TEXTS.removeFilter(pill.label)}
        onClick={() => onChange(pill.remove())}
      >
        <Icon name="x" size={11} strokeWidth={2} />
      </button>
    </span>
  );
}
