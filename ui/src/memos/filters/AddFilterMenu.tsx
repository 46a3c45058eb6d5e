// The "Add filter" menu (block `add-filter-menu`): a popover under its button with a root
// list of filters and a view per kind of value.

import { Fragment, lazy, Suspense, useEffect, useRef, useState, type ReactNode, type RefObject } from "react";
import { createPortal } from "react-dom";
import { Icon } from "../../kit/Icon";
import type { IconName } from "../../kit/icons";
import { addId, dayText, localDay, withPresence, type FilterState, type PresenceFlag } from "./filterState";
import { presenceIcon, presenceLabel, type FilterOption } from "./filterPills";
import { clampLeft, useAnchoredPlacement, usePressOutside } from "../../kit/popover";
import { useSearchList } from "../../kit/SearchList";
import { TagChip } from "../../kit/tags/TagChip";
import { TEXTS } from "../texts";
import "./add-filter-menu.css";

export type FilterMenuView = "root" | "tags" | "linkTypes" | "date" | "place" | "source";

export interface AddFilterMenuProps {
  anchor: RefObject<HTMLElement | null>;
  view: FilterMenuView;
  onView: (view: FilterMenuView) => void;
  onClose: () => void;
  filter: FilterState;
  onChange: (filter: FilterState) => void;
  tagOptions: readonly FilterOption[];
  edgeTypeOptions: readonly FilterOption[];
}

interface Row {
  key: string;
  label: string;
  icon?: IconName;
  keycap?: string;
  /** Rows that open another view (ArrowRight opens them too). */
  opens?: FilterMenuView;
  render?: () => ReactNode;
  run: () => void;
}

const WIDTH = 248;
const DATE_WIDTH = 320;

function menuPlacement(width: number) {
  return (rect: DOMRect, viewport: { width: number; height: number }) => ({
    left: clampLeft(rect.left, width, viewport.width),
    top: rect.bottom + 4,
  });
}

export function AddFilterMenu({
  anchor,
  view,
  onView,
  onClose,
  filter,
  onChange,
  tagOptions,
  edgeTypeOptions,
}: AddFilterMenuProps) {
  const width = view === "date" ? DATE_WIDTH : WIDTH;
  const placement = useAnchoredPlacement(true, anchor, menuPlacement(width));
  const popoverRef = useRef<HTMLDivElement>(null);
  const inputRef = useRef<HTMLInputElement>(null);
  const [search, setSearch] = useState("");
  usePressOutside(true, [anchor, popoverRef], onClose);

  // A new view starts with an empty search, the first row highlighted and the keyboard in it.
  useEffect(() => setSearch(""), [view]);
  const placed = placement !== null;
  useEffect(() => {
    if (!placed) return;
    if (inputRef.current) inputRef.current.focus();
    else popoverRef.current?.focus();
  }, [view, placed]);

  const presence = (flag: PresenceFlag): Row => ({
    key: flag,
    label: presenceLabel(flag),
    icon: presenceIcon(flag),
    run: () => {
      onChange(withPresence(filter, flag));
      onClose();
    },
  });

  const rootGroups: { heading: string; rows: Row[] }[] = [
    {
      heading: TEXTS.groups.attributes,
      rows: [
        { key: "tags", label: TEXTS.tagsEllipsis, icon: "tag", keycap: "T", opens: "tags", run: () => onView("tags") },
        { key: "linkTypes", label: TEXTS.linkTypesEllipsis, icon: "link", keycap: "L", opens: "linkTypes", run: () => onView("linkTypes") },
        presence("hasTags"),
        presence("noTags"),
        presence("hasLinks"),
        presence("noLinks"),
      ],
    },
    {
      heading: TEXTS.groups.date,
      rows: [
        { key: "date", label: TEXTS.inDateRange, icon: "calendar", opens: "date", run: () => onView("date") },
        presence("hasDate"),
        presence("noDate"),
      ],
    },
    {
      heading: TEXTS.groups.place,
      rows: [
        { key: "place", label: TEXTS.atLocation, icon: "mapPin", opens: "place", run: () => onView("place") },
        presence("hasLocation"),
        presence("noLocation"),
      ],
    },
    {
      heading: TEXTS.groups.source,
      rows: [
        { key: "source", label: TEXTS.fromDomain, icon: "globe", opens: "source", run: () => onView("source") },
        presence("hasUrl"),
        presence("noUrl"),
        presence("hasFile"),
        presence("noFile"),
      ],
    },
  ];

  const matching = (options: readonly FilterOption[]) => {
    const needle = search.trim().toLowerCase();
    return needle ? options.filter((o) => o.name.toLowerCase().includes(needle)) : options;
  };

  const rows: Row[] = (() => {
    switch (view) {
      case "root":
        return rootGroups.flatMap((g) => g.rows);
      case "tags":
        return matching(tagOptions).map((o) => ({
          key: o.id,
          label: o.name,
          render: () => (
            <>
              <TagChip tag={o} />
              <span className="add-filter-menu__count">{o.count}</span>
            </>
          ),
          run: () => {
            onChange({ ...filter, tagIds: addId(filter.tagIds, o.id) });
            setSearch("");
            onClose();
          },
        }));
      case "linkTypes":
        return matching(edgeTypeOptions).map((o) => ({
          key: o.id,
          label: o.name,
          render: () => (
            <>
              <span className="add-filter-menu__dot" style={{ background: o.colorHex }} aria-hidden="true" />
              <span className="add-filter-menu__label">{o.name}</span>
              <span className="add-filter-menu__count">{o.count}</span>
            </>
          ),
          run: () => {
            onChange({ ...filter, edgeTypeIds: addId(filter.edgeTypeIds, o.id) });
            onClose();
          },
        }));
      default:
        return [];
    }
  })();

  const list = useSearchList<HTMLDivElement>(rows.length, [view, search]);

  const applySource = () => {
    const text = search.trim();
    if (!text) return;
    onChange({ ...filter, url: text });
    onClose();
  };

  const onKeyDown = (e: React.KeyboardEvent) => {
    switch (e.key) {
      case "Escape":
        e.preventDefault();
        e.stopPropagation();
        onClose();
        return;
      case "ArrowDown":
      case "ArrowUp":
        if (rows.length > 0) list.navigate(e, () => {});
        return;
      case "ArrowRight": {
        const row = rows[list.active];
        if (view === "root" && row?.opens) {
          e.preventDefault();
          row.run();
        }
        return;
      }
      case "Enter":
        if (view === "source") {
          e.preventDefault();
          applySource();
          return;
        }
        if (rows.length > 0) list.navigate(e, (index) => rows[index].run());
        return;
    }
  };

  if (!placement) return null;

  const rowButton = (row: Row, index: number) => (
    <button
      key={row.key}
      type="button"
      role="menuitem"
      data-index={index}
      className={index === list.active ? "add-filter-menu__row add-filter-menu__row--active" : "add-filter-menu__row"}
      onPointerMove={() => list.setHighlight(index)}
      onClick={row.run}
      tabIndex={-1}
    >
      {row.render ? (
        row.render()
      ) : (
        <>
          {row.icon && <Icon name={row.icon} size={14} />}
          <span className="add-filter-menu__label">{row.label}</span>
          {row.keycap && <kbd className="add-filter-menu__keycap">{row.keycap}</kbd>}
          {row.opens && <Icon name="chevron-right" size={12} className="add-filter-menu__chevron" />}
        </>
      )}
    </button>
  );

  const back = (label: string) => (
    <button type="button" className="add-filter-menu__back" onClick={() => onView("root")}>
      <Icon name="chevron-left" size={14} />
      {label}
    </button>
  );

  const searchField = (placeholder: string) => (
    <input
      ref={inputRef}
      className="add-filter-menu__search kit-menu__search"
      type="text"
      value={search}
      placeholder={placeholder}
      aria-label={placeholder}
      onChange={(e) => setSearch(e.target.value)}
    />
  );

  let body: ReactNode;
  switch (view) {
    case "root": {
      let index = 0;
      body = (
        <div ref={list.listRef} className="add-filter-menu__list">
          {rootGroups.map((group) => (
            <Fragment key={group.heading}>
              <div className="add-filter-menu__heading">{group.heading}</div>
              {group.rows.map((row) => rowButton(row, index++))}
            </Fragment>
          ))}
        </div>
      );
      break;
    }
    case "tags":
    case "linkTypes":
      body = (
        <>
          {back(view === "tags" ? TEXTS.backTags : TEXTS.backLinkTypes)}
          {searchField(view === "tags" ? TEXTS.searchTags : TEXTS.searchLinkTypes)}
          <div ref={list.listRef} className="add-filter-menu__list">
            {rows.map(rowButton)}
            {rows.length === 0 && (
              <p className="add-filter-menu__empty">
                {view === "tags" ? TEXTS.noTagsMatch(search.trim()) : TEXTS.noLinkTypesMatch(search.trim())}
              </p>
            )}
          </div>
        </>
      );
      break;
    case "date":
      body = (
        <>
          {back(TEXTS.backDateRange)}
          <DateRangeCalendar filter={filter} onChange={onChange} />
          <div className="add-filter-menu__actions">
            <button
              type="button"
              className="add-filter-menu__button"
              disabled={filter.date === null}
              onClick={() => onChange({ ...filter, date: null })}
            >
              {TEXTS.clear}
            </button>
            <button type="button" className="add-filter-menu__button add-filter-menu__button--primary" onClick={onClose}>
              {TEXTS.done}
            </button>
          </div>
        </>
      );
      break;
    case "place":
      body = (
        <>
          {back(TEXTS.backLocation)}
          {searchField(TEXTS.searchLocation)}
          <p className="add-filter-menu__hint">{TEXTS.locationSoon}</p>
        </>
      );
      break;
    case "source":
      body = (
        <>
          {back(TEXTS.backSource)}
          {searchField(TEXTS.searchSource)}
          <p className="add-filter-menu__hint">{TEXTS.sourceHint}</p>
          <div className="add-filter-menu__actions">
            <button
              type="button"
              className="add-filter-menu__button add-filter-menu__button--primary"
              disabled={search.trim() === ""}
              onClick={applySource}
            >
              {TEXTS.applyFilter}
            </button>
          </div>
        </>
      );
      break;
  }

  return createPortal(
    <div
      ref={popoverRef}
      className={`add-filter-menu kit-menu kit-menu--floating add-filter-menu--${view}`}
      style={{ left: placement.left, top: placement.top, width }}
      role="menu"
      aria-label={TEXTS.menuLabel}
      tabIndex={-1}
      onKeyDown={onKeyDown}
      data-testid="add-filter-menu"
    >
      {body}
    </div>,
    document.body,
  );
}

// The calendar (with its date-picker library) is loaded when the date view first opens.
const CorvelCalendar = lazy(() => import("../../kit/CorvelCalendar").then((m) => ({ default: m.CorvelCalendar })));

/** The range calendar: each pick sets the range's ends as days (null once both are empty). */
function DateRangeCalendar({ filter, onChange }: { filter: FilterState; onChange: (f: FilterState) => void }) {
  const from = filter.date?.from ? localDay(filter.date.from) : null;
  const to = filter.date?.to ? localDay(filter.date.to) : null;
  return (
    <Suspense fallback={null}>
    <CorvelCalendar
      mode="range"
      className="add-filter-menu__calendar"
      selected={{ from, to }}
      defaultMonth={from ?? to ?? undefined}
      onSelect={(range) =>
        onChange({
          ...filter,
          date:
            range.from || range.to
              ? { from: range.from ? dayText(range.from) : "", to: range.to ? dayText(range.to) : "" }
              : null,
        })
      }
    />
    </Suspense>
  );
}
