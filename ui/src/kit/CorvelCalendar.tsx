// The one calendar of the interface (memo time editor, the filter menu's date range): weeks
// from Monday, only the days of the shown month, month and year drop-downs over 1920–2100,
// English accessible labels.

import { DayPicker, type DateRange } from "react-day-picker";
import "react-day-picker/style.css";
import "./corvel-calendar.css";

/** First and last month the caption's drop-downs offer. */
export const CALENDAR_FIRST_MONTH = new Date(1920, 0, 1);
export const CALENDAR_LAST_MONTH = new Date(2100, 11, 1);

/** A span of days; either end may be missing while it is being picked. */
export interface CalendarRange {
  from: Date | null;
  to: Date | null;
}

interface CommonProps {
  /** The month shown first (default: the selected day's month, else the current month). */
  defaultMonth?: Date;
  /** Extra class names on the root, after `corvel-calendar`. */
  className?: string;
  /** Focus the selected day (or today) when the calendar appears. */
  autoFocus?: boolean;
}

export interface CorvelCalendarSingleProps extends CommonProps {
  mode: "single";
  selected: Date | null;
  /** A picked day (its local midnight), or null when the selected day was picked again. */
  onSelect: (date: Date | null) => void;
}

export interface CorvelCalendarRangeProps extends CommonProps {
  mode: "range";
  selected: CalendarRange;
  /** The new span after a pick; each end at its day's local midnight, or null. */
  onSelect: (range: CalendarRange) => void;
}

export type CorvelCalendarProps = CorvelCalendarSingleProps | CorvelCalendarRangeProps;

const LABELS = { labelNav: () => "Navigation bar" };

function clampMonth(month: Date): Date {
  if (month < CALENDAR_FIRST_MONTH) return CALENDAR_FIRST_MONTH;
  if (month > CALENDAR_LAST_MONTH) return CALENDAR_LAST_MONTH;
  return month;
}

export function CorvelCalendar(props: CorvelCalendarProps) {
  const shared = {
    className: props.className ? `corvel-calendar ${props.className}` : "corvel-calendar",
    weekStartsOn: 1 as const,
    showOutsideDays: false,
    captionLayout: "dropdown" as const,
    startMonth: CALENDAR_FIRST_MONTH,
    endMonth: CALENDAR_LAST_MONTH,
    labels: LABELS,
    autoFocus: props.autoFocus,
  };
  if (props.mode === "single") {
    const { selected, onSelect } = props;
    return (
      <DayPicker
        {...shared}
        mode="single"
        defaultMonth={clampMonth(props.defaultMonth ?? selected ?? new Date())}
        selected={selected ?? undefined}
        onSelect={(date) => onSelect(date ?? null)}
      />
    );
  }
  const { selected, onSelect } = props;
  const range: DateRange | undefined =
    selected.from || selected.to ? { from: selected.from ?? undefined, to: selected.to ?? undefined } : undefined;
  return (
    <DayPicker
      {...shared}
      mode="range"
      defaultMonth={clampMonth(props.defaultMonth ?? selected.from ?? selected.to ?? new Date())}
      selected={range}
      onSelect={(next) => onSelect({ from: next?.from ?? null, to: next?.to ?? null })}
    />
  );
}
