// The timeline view (block `node-timeline`): the dated memos by year and month, newest first,
// each year headed by its count, a month sparkline and its top tags, with a year scrubber.
// Every year's section is in the page at its full height, but inside it only the headers and
// card rows near the view are drawn: tens of thousands of memos cost about a screenful.

import { useVirtualizer } from "@tanstack/react-virtual";
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type CSSProperties } from "react";
import { Icon } from "../../../kit/Icon";
import { poolImageAddress } from "../../../kit/imageUrl";
import { memoIconFor, shortUrl } from "../../../services/node.service";
import { iconColorOf } from "../../listing";
import type { MemoRow } from "../../memoRow";
import { TagChip } from "../../../kit/tags/TagChip";
import { PreviewCard } from "../preview/PreviewCard";
import type { MemoViewProps } from "../viewProps";
import { VIEW_TEXTS } from "../viewTexts";
import {
  MONTH_INITIALS,
  MONTH_NAMES,
  activeYearOf,
  barHeight,
  barHuePercent,
  hostOf,
  scrubberWidth,
  spanOf,
  yearGroups,
  type TimelineSection,
  type YearGroup,
} from "./timelineModel";
import "./timeline-view.css";

/**
 * The bottom 60 % of the scrolling area does not count as "in sight", nor does its top pixel:
 * after a jump the year above ends exactly at the top edge (or within a rounded pixel of it).
 */
const WATCH_MARGIN = "-1px 0px -60% 0px";
const WATCH_THRESHOLDS = [0, 0.01, 0.1, 0.25, 0.5, 0.75, 1];

const dayFormat = new Intl.DateTimeFormat("en-US", { month: "short", day: "numeric" });

/** The card grids' column rule (timeline-view.css), to cut a month into rows of cards. */
const GRID = { wide: { min: 220, gap: 10 }, dense: { min: 200, gap: 6 } } as const;
/** Space under a month's last row, and under a year's last month instead. */
const MONTH_GAP = 18;
const YEAR_GAP = 36;
/** Heights of what is not drawn yet, until it is measured. */
const ESTIMATES = { head: 120, divider: 28, cover: 232, compact: 62, past: 54 } as const;

/** One drawn unit: a year's header, a month's divider, or one row of a month's cards. */
type Item =
  | { kind: "head"; key: string; year: number; group: YearGroup }
  | { kind: "divider"; key: string; year: number; section: TimelineSection }
  | { kind: "row"; key: string; year: number; section: TimelineSection; rows: MemoRow[]; below: number; height: number };

export function columnsFor(width: number, dense: boolean): number {
  const { min, gap } = dense ? GRID.dense : GRID.wide;
  return Math.max(1, Math.floor((width + gap) / (min + gap)));
}

/** The items of every year in order, with the index of each year's first and last item. */
function itemsOf(groups: YearGroup[], width: number, currentYear: number) {
  const items: Item[] = [];
  const years = new Map<number, { first: number; last: number }>();
  for (const g of groups) {
    const first = items.length;
    items.push({ kind: "head", key: `y${g.year}`, year: g.year, group: g });
    g.sections.forEach((s, si) => {
      items.push({ kind: "divider", key: `m${g.year}-${s.month}`, year: g.year, section: s });
      const cols = columnsFor(width, s.dense);
      const gap = s.dense ? GRID.dense.gap : GRID.wide.gap;
      for (let i = 0; i < s.rows.length; i += cols) {
        const rows = s.rows.slice(i, i + cols);
        const lastRow = i + cols >= s.rows.length;
        const below = !lastRow ? gap : si === g.sections.length - 1 ? YEAR_GAP : MONTH_GAP;
        const current = g.year === currentYear;
        const height = current && rows.some((r) => r.coverImage) ? ESTIMATES.cover : current ? ESTIMATES.compact : ESTIMATES.past;
        items.push({ kind: "row", key: `r${g.year}-${s.month}-${i}`, year: g.year, section: s, rows, below, height: height + below });
      }
    });
    years.set(g.year, { first, last: items.length - 1 });
  }
  return { items, years };
}

export function TimelineView(props: MemoViewProps) {
  const { rows, edges, scrollArea, onHighlightChange } = props;
  const currentYear = new Date().getFullYear();
  const groups = useMemo(() => yearGroups(rows, currentYear), [rows, currentYear]);
  const shown = useMemo(() => new Map(rows.map((r) => [r.node.id, r])), [rows]);
  const [chosenId, setChosenId] = useState<string | null>(null);
  const chosen = chosenId ? (shown.get(chosenId) ?? null) : null;

  const report = useRef(onHighlightChange);
  report.current = onHighlightChange;
  useEffect(() => report.current(chosen ? chosen.node.id : null), [chosen]);
  useEffect(() => () => report.current(null), []);

  const contentRef = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(900);
  const [scrollMargin, setScrollMargin] = useState(0);
  const hasGroups = groups.length > 0;
  useLayoutEffect(() => {
    const content = contentRef.current;
    if (!content || typeof ResizeObserver === "undefined") return;
    const follow = () => setWidth(content.clientWidth || 900);
    follow();
    const observer = new ResizeObserver(follow);
    observer.observe(content);
    return () => observer.disconnect();
  }, [hasGroups]);
  const { items, years } = useMemo(() => itemsOf(groups, width, currentYear), [groups, width, currentYear]);

  const estimateSize = useCallback(
    (i: number) => {
      const item = items[i];
      return item.kind === "head" ? ESTIMATES.head : item.kind === "divider" ? ESTIMATES.divider : item.height;
    },
    [items],
  );
  const getItemKey = useCallback((i: number) => items[i].key, [items]);
  const getScrollElement = useCallback(() => scrollArea, [scrollArea]);
  const virtualizer = useVirtualizer({ count: items.length, getScrollElement, estimateSize, getItemKey, scrollMargin, overscan: 8 });
  // Slots mounted in one commit are measured one after another with no render between them.
  // Reading the virtual items after each brings the measurements up to date, so the next slot is
  // judged above the view or not (and the scroll made up for it) by where it is now.
  const measureSlot = useCallback(
    (el: HTMLDivElement | null) => {
      virtualizer.measureElement(el);
      if (el) virtualizer.getVirtualItems();
    },
    [virtualizer],
  );

  // Where the content starts in the scrolling area (the browser's bar above it can change), after
  // every render; it sets the margin only when it moved, so it comes to rest.
  // eslint-disable-next-line react-hooks/exhaustive-deps -- measured after every render on purpose
  useLayoutEffect(() => {
    const content = contentRef.current;
    if (!content || !scrollArea) return;
    const top = content.getBoundingClientRect().top - scrollArea.getBoundingClientRect().top + scrollArea.scrollTop;
    if (Math.abs(top - scrollMargin) > 0.5) setScrollMargin(top);
  });

  const sectionRefs = useRef(new Map<number, HTMLElement>());
  const [inSight, setInSight] = useState<ReadonlySet<number>>(new Set());
  const [kept, setKept] = useState<number | null>(null);
  const activeYear = activeYearOf(inSight, kept, groups);
  useEffect(() => setKept(activeYear), [activeYear]);

  useEffect(() => {
    if (typeof IntersectionObserver === "undefined") return;
    const seen = new Set<number>();
    const observer = new IntersectionObserver(
      (entries) => {
        for (const e of entries) {
          const year = Number((e.target as HTMLElement).dataset.year);
          // A section that only touches the watched area is intersecting with no height.
          if (e.isIntersecting && e.intersectionRect.height > 0) seen.add(year);
          else seen.delete(year);
        }
        setInSight(new Set(seen));
      },
      { root: scrollArea, rootMargin: WATCH_MARGIN, threshold: WATCH_THRESHOLDS },
    );
    for (const el of sectionRefs.current.values()) observer.observe(el);
    return () => observer.disconnect();
  }, [groups, scrollArea]);

  // A jump aims at the section's top as far as it is known; rows drawn on the way are measured
  // and move it, so once the scroll comes to rest it is aimed again until it lands exactly.
  const jump = useRef(0);
  useEffect(() => {
    if (!scrollArea) return;
    const cancel = () => (jump.current += 1);
    const events = ["wheel", "touchstart", "pointerdown", "keydown"] as const;
    for (const e of events) scrollArea.addEventListener(e, cancel, { passive: true });
    return () => {
      for (const e of events) scrollArea.removeEventListener(e, cancel);
    };
  }, [scrollArea]);
  const jumpTo = (year: number) => {
    const section = sectionRefs.current.get(year);
    if (!section) return;
    if (!scrollArea) {
      section.scrollIntoView({ behavior: "smooth", block: "start" });
      return;
    }
    const token = ++jump.current;
    const offset = () => section.getBoundingClientRect().top - scrollArea.getBoundingClientRect().top;
    const furthest = () => scrollArea.scrollHeight - scrollArea.clientHeight;
    scrollArea.scrollTo({ top: offset() + scrollArea.scrollTop, behavior: "smooth" });
    let last = scrollArea.scrollTop;
    let still = 0;
    let tries = 0;
    const settle = () => {
      if (token !== jump.current || tries > 600) return;
      tries += 1;
      const now = scrollArea.scrollTop;
      still = Math.abs(now - last) < 0.5 ? still + 1 : 0;
      last = now;
      if (still >= 3) {
        const off = offset();
        const wanted = Math.min(off + now, furthest());
        if (Math.abs(wanted - now) <= 0.5) return;
        scrollArea.scrollTo({ top: wanted, behavior: "instant" });
        still = 0;
      }
      requestAnimationFrame(settle);
    };
    requestAnimationFrame(settle);
  };

  // The virtual items first: reading them brings the measurements up to date, and the sections'
  // heights must come from the same ones as the rows' places. Otherwise the render that comes
  // with a scroll made up for rows measured above the view draws the sections as they were.
  const virtualItems = virtualizer.getVirtualItems();
  const measurements = virtualizer.measurementsCache;
  const drawn = new Map<number, typeof measurements>();
  for (const v of virtualItems) {
    const year = items[v.index].year;
    const list = drawn.get(year);
    if (list) list.push(v);
    else drawn.set(year, [v]);
  }

  if (groups.length === 0)
    return (
      <p className="node-list__state" data-testid="timeline-empty">
        {VIEW_TEXTS.timelineEmpty}
      </p>
    );

  const largest = Math.max(1, ...groups.map((g) => g.count));
  const span = spanOf(groups)!;
  const clear = () => setChosenId(null);

  return (
    <div className="node-timeline" data-testid="timeline-view">
      <div ref={contentRef} className={`node-timeline__content${chosen ? " node-timeline__content--with-card" : ""}`}>
        {chosen && (
          <div className="node-preview-card__sticky">
          <PreviewCard
            row={chosen}
            shown={shown}
            edges={edges}
            focusNodeId={props.focusNodeId}
            onOpen={props.onOpen}
            onClose={clear}
            onFocus={props.onFocus && ((id) => props.onFocus!(id))}
            onExpand={null}
            onHide={props.onHide && ((id) => (clear(), props.onHide!(id)))}
            onDelete={(id) => (clear(), props.onDelete(id))}
          />
          </div>
        )}
        {groups.map((g) => {
          const span = years.get(g.year)!;
          const start = measurements[span.first]?.start ?? 0;
          const end = measurements[span.last]?.end ?? start;
          return (
            <section
              key={g.year}
              className="node-timeline__year"
              data-year={g.year}
              data-testid={`timeline-year-${g.year}`}
              aria-label={String(g.year)}
              ref={(el) => {
                if (el) sectionRefs.current.set(g.year, el);
                else sectionRefs.current.delete(g.year);
              }}
              style={{ "--year-hue": g.hue, height: end - start } as CSSProperties}
            >
              {(drawn.get(g.year) ?? []).map((v) => {
                const item = items[v.index];
                return (
                  <div
                    key={v.key}
                    ref={measureSlot}
                    data-index={v.index}
                    className="node-timeline__slot"
                    style={{ transform: `translateY(${v.start - start}px)` }}
                  >
                    {item.kind === "head" ? (
                      <YearHeader group={item.group} />
                    ) : item.kind === "divider" ? (
                      <div className="node-timeline__divider" data-testid={`timeline-month-${g.year}-${item.section.month}`}>
                        <span className="node-timeline__month-name">{item.section.monthName}</span>
                        <span className="node-timeline__rule" />
                        <span className="node-timeline__month-count">{item.section.rows.length}</span>
                      </div>
                    ) : (
                      <div
                        className={`node-timeline__grid${item.section.dense ? " node-timeline__grid--dense" : ""}`}
                        style={{ paddingBottom: item.below }}
                      >
                        {item.rows.map((row) => (
                          <TimelineCard
                            key={row.node.id}
                            row={row}
                            current={g.year === currentYear}
                            chosen={row.node.id === chosenId}
                            onChoose={setChosenId}
                            onOpen={props.onOpen}
                          />
                        ))}
                      </div>
                    )}
                  </div>
                );
              })}
            </section>
          );
        })}
      </div>
      <nav className="node-timeline__scrubber" aria-label={VIEW_TEXTS.timeline}>
        <div className="node-timeline__scrubber-inner">
          <span className="kit-eyebrow node-timeline__eyebrow">{VIEW_TEXTS.jump}</span>
          {groups.map((g) => (
            <button
              key={g.year}
              type="button"
              className={`node-timeline__jump${g.year === activeYear ? " node-timeline__jump--active" : ""}`}
              aria-current={g.year === activeYear ? "true" : undefined}
              onClick={() => jumpTo(g.year)}
            >
              <span className="node-timeline__jump-year">{g.year}</span>
              <span
                className="node-timeline__jump-bar"
                style={{ width: scrubberWidth(g.count, largest), background: g.hue, opacity: g.year === activeYear ? 1 : 0.55 }}
              />
            </button>
          ))}
          <span className="kit-eyebrow node-timeline__eyebrow node-timeline__eyebrow--span">{VIEW_TEXTS.span}</span>
          <span className="node-timeline__span" data-testid="timeline-span">
            {span.oldest} → {span.newest}
          </span>
          <span className="node-timeline__span-years">{VIEW_TEXTS.years(span.years)}</span>
        </div>
      </nav>
    </div>
  );
}

function YearHeader({ group }: { group: YearGroup }) {
  const busiest = Math.max(1, ...group.months);
  return (
    <header className="node-timeline__year-head">
      <div className="node-timeline__year-title">
        <span className="node-timeline__numeral">{group.year}</span>
        <span className="node-timeline__captured">{VIEW_TEXTS.captured(group.count)}</span>
      </div>
      <div className="node-timeline__sparkline" aria-hidden="true">
        <div className="node-timeline__bars">
          {group.months.map((count, m) => (
            <span
              key={m}
              className={`node-timeline__bar${count > 0 ? " node-timeline__bar--active" : ""}`}
              title={VIEW_TEXTS.monthBar(MONTH_NAMES[m], count)}
              data-testid={count > 0 ? "timeline-bar-active" : undefined}
              style={{
                height: barHeight(count, busiest),
                background:
                  count > 0
                    ? `color-mix(in oklch, ${group.hue} ${barHuePercent(count)}%, var(--color-border-muted))`
                    : undefined,
              }}
            />
          ))}
        </div>
        <div className="node-timeline__initials">
          {MONTH_INITIALS.map((letter, m) => (
            <span key={m} className={group.months[m] > 0 ? "node-timeline__initial--active" : undefined}>
              {letter}
            </span>
          ))}
        </div>
      </div>
      {group.topTags.length > 0 && (
        <div className="node-timeline__top">
          <span className="kit-eyebrow node-timeline__eyebrow">{VIEW_TEXTS.top}</span>
          {group.topTags.map((t) => (
            <TagChip key={t.id} tag={t} />
          ))}
        </div>
      )}
    </header>
  );
}

interface CardProps {
  row: MemoRow;
  current: boolean;
  chosen: boolean;
  onChoose: (id: string) => void;
  onOpen: (id: string) => void;
}

const TimelineCard = memo(function TimelineCard({ row, current, chosen, onChoose, onOpen }: CardProps) {
  const node = row.node;
  const [imageFailed, setImageFailed] = useState(false);
  const icon = memoIconFor({ url: node.url, tagNames: row.tags.map((t) => t.name), locationLabel: node.locationLabel });
  const host = node.url ? hostOf(shortUrl(node.url)) : null;
  const date = node.date ? dayFormat.format(node.date) : "";
  const name = node.name || VIEW_TEXTS.untitled;
  const cover = current && row.coverImage !== null;
  const classes = ["node-timeline__card", cover ? "node-timeline__card--cover" : "node-timeline__card--compact"];
  if (!current) classes.push("node-timeline__card--past");
  if (chosen) classes.push("node-timeline__card--chosen");
  const style = { "--icon-color": iconColorOf(row) } as CSSProperties;

  return (
    <button
      type="button"
      className={classes.join(" ")}
      style={style}
      aria-label={VIEW_TEXTS.openMemo(name)}
      aria-pressed={chosen}
      data-testid="timeline-card"
      onClick={() => onChoose(node.id)}
      onDoubleClick={() => onOpen(node.id)}
    >
      {cover ? (
        <>
          <span className="node-timeline__cover">
            {!imageFailed && (
              <img
                src={poolImageAddress(row.coverImage!.hash, row.coverImage!.ext)}
                alt=""
                loading="lazy"
                onError={() => setImageFailed(true)}
              />
            )}
            <span className="node-timeline__badge">
              <Icon name={icon} size={14} />
            </span>
          </span>
          {row.tags.length > 0 && (
            <span className="node-timeline__chips">
              {row.tags.map((t) => (
                <TagChip key={t.id} tag={t} />
              ))}
            </span>
          )}
          <span className="node-timeline__name node-timeline__name--clamped">{name}</span>
          <span className="node-timeline__meta">
            {date}
            {host && <> · {host}</>}
          </span>
        </>
      ) : (
        <>
          <span className="node-timeline__icon">
            <Icon name={icon} size={current ? 14 : 13} />
          </span>
          <span className="node-timeline__body">
            <span className="node-timeline__name">{name}</span>
            {(row.tags.length > 0 || (current && host)) && (
              <span className="node-timeline__chips">
                {row.tags.map((t) => (
                  <TagChip key={t.id} tag={t} />
                ))}
                {current && host && <span className="node-timeline__host">{host}</span>}
              </span>
            )}
          </span>
          <span className="node-timeline__date">{date}</span>
        </>
      )}
    </button>
  );
});
