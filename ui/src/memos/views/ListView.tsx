// The list view (block `node-list-view`): memos grouped by day of creation, drawn as they
// scroll into sight so that tens of thousands of memos cost no more than a screenful.

import { useVirtualizer } from "@tanstack/react-virtual";
import { memo, useCallback, useEffect, useMemo, useRef, type MouseEvent, type ReactNode } from "react";
import { useMinuteClock } from "../clock";
import { dayGroups, dayHeading } from "../listing";
import { MemoCard } from "./MemoCard";
import type { MemoRow } from "../memoRow";
import { TEXTS } from "../texts";
import "./list-view.css";

export interface ListViewProps {
  rows: readonly MemoRow[];
  /** Drawn above the first group (the home overview). */
  header?: ReactNode;
  /** Memos per day heading (by local day key) when `rows` holds only the first of them. */
  dayCounts?: ReadonlyMap<string, number>;
  selectMode: boolean;
  selected: ReadonlySet<string>;
  /** Index into `rows` of the keyboard highlight. */
  highlight: number | null;
  onActivate: (row: MemoRow, index: number, e: MouseEvent | KeyboardEvent | React.KeyboardEvent) => void;
  onContextMenu: (row: MemoRow, x: number, y: number) => void;
}

/** `key` is the item's stable identity for the virtualizer. */
type Item =
  | { kind: "header"; key: string }
  | { kind: "day"; key: string; date: Date; count: number }
  | { kind: "card"; key: string; row: MemoRow; index: number };

const ESTIMATES = { header: 260, day: 44, card: 92 } as const;


function MemoListView({ rows, header, dayCounts, selectMode, selected, highlight, onActivate, onContextMenu }: ListViewProps) {
  const scrollRef = useRef<HTMLDivElement>(null);
  const now = useMinuteClock();
  const hasHeader = header !== undefined && header !== null;

  const { items, itemOfRow } = useMemo(() => {
    const list: Item[] = hasHeader ? [{ kind: "header", key: "header" }] : [];
    const itemOfRow: number[] = [];
    let index = 0;
    for (const group of dayGroups(rows)) {
      const count = dayCounts?.get(group.key) ?? group.rows.length;
      list.push({ kind: "day", key: `day:${group.key}:${list.length}`, date: group.date, count });
      for (const row of group.rows) {
        itemOfRow.push(list.length);
        list.push({ kind: "card", key: row.node.id, row, index: index++ });
      }
    }
    return { items: list, itemOfRow };
  }, [rows, hasHeader, dayCounts]);

  // Stable while the items are: the virtualizer measures every item again when these change.
  const estimateSize = useCallback((i: number) => ESTIMATES[items[i].kind], [items]);
  const getItemKey = useCallback((i: number) => items[i].key, [items]);
  const getScrollElement = useCallback(() => scrollRef.current, []);
  const virtualizer = useVirtualizer({ count: items.length, getScrollElement, estimateSize, getItemKey, overscan: 6 });

  // The highlighted card is brought into view at the nearest edge.
  useEffect(() => {
    if (highlight === null) return;
    const item = itemOfRow[highlight];
    if (item !== undefined) virtualizer.scrollToIndex(item, { align: "auto" });
  }, [highlight, itemOfRow, virtualizer]);

  return (
    <div ref={scrollRef} className="node-list-view" data-testid="memo-list">
      <div className="node-list-view__canvas" style={{ height: virtualizer.getTotalSize() }} role="list" aria-label={TEXTS.memoList}>
        {virtualizer.getVirtualItems().map((v) => {
          const item = items[v.index];
          return (
            <div
              key={v.key}
              ref={virtualizer.measureElement}
              data-index={v.index}
              className="node-list-view__slot"
              style={{ transform: `translateY(${v.start}px)` }}
              role={item.kind === "card" ? "listitem" : undefined}
            >
              {item.kind === "header" ? (
                header
              ) : item.kind === "day" ? (
                <DayHeading date={item.date} count={item.count} />
              ) : (
                <MemoCard
                  row={item.row}
                  index={item.index}
                  selectable={selectMode}
                  selected={selected.has(item.row.node.id)}
                  focused={highlight === item.index}
                  now={now}
                  onActivate={onActivate}
                  onContextMenu={onContextMenu}
                />
              )}
            </div>
          );
        })}
      </div>
    </div>
  );
}

/** Drawn again only when its own inputs change, not on every keystroke in the search field. */
export const ListView = memo(MemoListView);

function DayHeading({ date, count }: { date: Date; count: number }) {
  const { day, year } = dayHeading(date);
  return (
    <div className="node-list-view__day" data-testid="day-heading">
      <span className="node-list-view__day-date">
        {day} · {year}
      </span>
      <span className="node-list-view__day-rule" aria-hidden="true" />
      <span className="node-list-view__day-count">{TEXTS.captured(count)}</span>
    </div>
  );
}
