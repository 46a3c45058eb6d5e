import { useRef, useState } from "react";
import { createPortal } from "react-dom";
import { Icon } from "../../kit";
import { describeMemoTime } from "../../services/node.service";
import { useEscape } from "../../app/keys";
import { placeUnder, useAnchoredPlacement, usePressOutside } from "../../kit/popover";
import { DETAIL } from "../texts";
import { TimeEditor } from "./TimeEditor";
import type { StoredTime } from "./timeModel";
import "./time.css";

const POPOVER_WIDTH = 312;

export interface TimeSectionProps {
  stored: StoredTime;
  /** Runs the detail's save rule with the three fields (after the popover closed). */
  onCommit: (time: StoredTime) => void;
  disabled?: boolean;
}

/** The aside's "Time": the stored descriptor as text (or "Add time") and its editor popover. */
export function TimeSection({ stored, onCommit, disabled }: TimeSectionProps) {
  const [open, setOpen] = useState(false);
  const trigger = useRef<HTMLButtonElement>(null);
  const popover = useRef<HTMLDivElement>(null);
  const placement = useAnchoredPlacement(open, trigger, (rect, viewport) => placeUnder(rect, POPOVER_WIDTH, viewport.width, 4));
  usePressOutside(open, [trigger, popover], () => setOpen(false));
  useEscape(open, () => setOpen(false));

  const text = stored.date ? describeMemoTime(stored) : "";
  // A fresh editor whenever the stored descriptor changes.
  const editorKey = `${stored.date?.getTime() ?? ""}|${stored.dateEnd?.getTime() ?? ""}|${stored.recurrenceRule ?? ""}`;

  return (
    <div className="time-section">
      <div className="kit-eyebrow node-detail__eyebrow">{DETAIL.time}</div>
      <button
        ref={trigger}
        type="button"
        className={text ? "time-section__value" : "node-detail__stub"}
        aria-expanded={open}
        disabled={disabled}
        data-testid="time-trigger"
        onClick={() => setOpen((o) => !o)}
      >
        {text ? (
          <span className="time-section__text">{text}</span>
        ) : (
          <>
            <Icon name="calendar" size={13} />
            {DETAIL.addTime}
          </>
        )}
      </button>
      {open &&
        createPortal(
          <div
            ref={popover}
            className="time-popover"
            role="dialog"
            aria-label={DETAIL.time}
            style={{ width: POPOVER_WIDTH, left: placement?.left ?? 0, top: placement?.top ?? 0, visibility: placement ? "visible" : "hidden" }}
          >
            <TimeEditor
              key={editorKey}
              stored={stored}
              onCommit={(time) => {
                setOpen(false);
                onCommit(time);
              }}
            />
          </div>,
          document.body,
        )}
    </div>
  );
}
