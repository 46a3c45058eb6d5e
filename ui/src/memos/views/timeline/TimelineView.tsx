// The timeline view (block `node-timeline`): the dated memos by year and month, newest first,
// each year headed by its count, a month sparkline and its top tags, with a year scrubber.

import { memo, useEffect, useMemo, useRef, useState, type CSSProperties } from "react";
import { Icon } from "../../../kit/Icon";
import { poolImageAddress } from "../../../images/imageUrl";
import { memoIconFor, shortUrl } from "../../../services/node.service";
import { iconColorOf } from "../../listing";
import type { MemoRow } from "../../memoRow";
import { TagChip } from "../../TagChip";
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

  const jumpTo = (year: number) => {
    const section = sectionRefs.current.get(year);
    if (!section) return;
    if (scrollArea) {
      const top = section.getBoundingClientRect().top - scrollArea.getBoundingClientRect().top + scrollArea.scrollTop;
      scrollArea.scrollTo({ top, behavior: "smooth" });
    } else section.scrollIntoView({ behavior: "smooth", block: "start" });
  };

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
      <div className={`node-timeline__content${chosen ? " node-timeline__content--with-card" : ""}`}>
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
        {groups.map((g) => (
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
            style={{ "--year-hue": g.hue } as CSSProperties}
          >
            <YearHeader group={g} />
            {g.sections.map((s) => (
              <div key={s.month} className="node-timeline__month" data-testid={`timeline-month-${g.year}-${s.month}`}>
                <div className="node-timeline__divider">
                  <span className="node-timeline__month-name">{s.monthName}</span>
                  <span className="node-timeline__rule" />
                  <span className="node-timeline__month-count">{s.rows.length}</span>
                </div>
                <div className={`node-timeline__grid${s.dense ? " node-timeline__grid--dense" : ""}`}>
                  {s.rows.map((row) => (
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
              </div>
            ))}
          </section>
        ))}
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
