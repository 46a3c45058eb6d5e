// One memo in the list view: cover or icon, meta row, name, summary and the creation time.

import { memo, useState, type MouseEvent } from "react";
import { Icon } from "../../kit/Icon";
import { relativeTime } from "../../kit/relativeTime";
import { describeMemoTime, memoIconFor, shortUrl } from "../../services/node.service";
import { poolImageAddress } from "../../kit/imageUrl";
import { iconColorOf } from "../listing";
import { summaryOf } from "./cardSummary";
import type { MemoRow } from "../memoRow";
import { TagChip } from "../../kit/tags/TagChip";
import { TEXTS } from "../texts";

export interface MemoCardProps {
  row: MemoRow;
  index: number;
  selectable: boolean;
  selected: boolean;
  focused: boolean;
  now: number;
  onActivate: (row: MemoRow, index: number, e: MouseEvent | KeyboardEvent | React.KeyboardEvent) => void;
  onContextMenu: (row: MemoRow, x: number, y: number) => void;
}

function MemoCardView({ row, index, selectable, selected, focused, now, onActivate, onContextMenu }: MemoCardProps) {
  const n = row.node;
  const [coverFailed, setCoverFailed] = useState(false);
  const icon = memoIconFor({ url: n.url, tagNames: row.tags.map((t) => t.name), locationLabel: n.locationLabel });
  const withCover = row.coverImage !== null;
  const classes = ["node-list-view__card"];
  if (withCover) classes.push("node-list-view__card--with-cover");
  if (selectable) classes.push("node-list-view__card--selectable");
  if (selected) classes.push("node-list-view__card--selected");
  if (focused) classes.push("node-list-view__card--focused");
  const short = n.url ? (shortUrl(n.url) ?? n.url) : null;
  const time = describeMemoTime({ date: n.date, dateEnd: n.dateEnd, recurrenceRule: n.recurrenceRule });
  const summary = summaryOf(row);
  const hasMeta = n.hidden || row.tags.length > 0 || short !== null || time !== "";

  return (
    <div
      className={classes.join(" ")}
      role="button"
      tabIndex={0}
      aria-label={selectable ? TEXTS.selectMemo(n.name) : TEXTS.openMemo(n.name)}
      aria-pressed={selectable ? selected : undefined}
      data-testid="memo-card"
      data-id={n.id}
      onMouseDown={(e) => {
        // Shift-click selects a range; it must not select text too.
        if (e.shiftKey) e.preventDefault();
      }}
      onClick={(e) => onActivate(row, index, e)}
      onKeyDown={(e) => {
        if (e.key === "Enter" || e.key === " ") {
          e.preventDefault();
          onActivate(row, index, e);
        }
      }}
      onContextMenu={(e) => {
        e.preventDefault();
        onContextMenu(row, e.clientX, e.clientY);
      }}
    >
      <div className="node-list-view__visual">
        {withCover && !coverFailed ? (
          <span className="node-list-view__cover">
            <img
              src={poolImageAddress(row.coverImage!.hash, row.coverImage!.ext)}
              alt=""
              loading="lazy"
              draggable={false}
              onError={() => setCoverFailed(true)}
            />
            <span className="node-list-view__badge" aria-hidden="true">
              <Icon name={icon} size={12} />
            </span>
          </span>
        ) : withCover ? (
          <span className="node-list-view__cover node-list-view__cover--failed">
            <span className="node-list-view__badge" aria-hidden="true">
              <Icon name={icon} size={12} />
            </span>
          </span>
        ) : (
          <span className="node-list-view__icon" style={{ ["--icon-color" as string]: iconColorOf(row) }} aria-hidden="true">
            <Icon name={icon} size={16} />
          </span>
        )}
      </div>
      <div className="node-list-view__body">
        {hasMeta && (
          <div className="node-list-view__meta">
            {n.hidden && (
              <span className="node-list-view__hidden" title={TEXTS.hiddenTitle}>
                <Icon name="lock" size={10} />
                {TEXTS.hidden}
              </span>
            )}
            {row.tags.map((t) => (
              <TagChip key={t.id} tag={t} />
            ))}
            {short !== null && (
              <>
                {(n.hidden || row.tags.length > 0) && <span className="node-list-view__divider" aria-hidden="true" />}
                <span className="node-list-view__url" title={n.url ?? undefined}>
                  {short}
                </span>
              </>
            )}
            {time !== "" && (
              <span className="node-list-view__time" title={TEXTS.eventDate}>
                <Icon name="calendar" size={11} />
                {time}
              </span>
            )}
          </div>
        )}
        <div className="node-list-view__name">{n.name}</div>
        {summary !== "" && <div className="node-list-view__summary">{summary}</div>}
      </div>
      <div className="node-list-view__aside">
        <span className="node-list-view__age">{relativeTime(n.createdAt, now)}</span>
        {n.url && <Icon name="externalLink" size={12} className="node-list-view__external" />}
      </div>
    </div>
  );
}

export const MemoCard = memo(MemoCardView);
