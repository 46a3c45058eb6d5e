// The time editor's model: reading a memo's stored time descriptor into editor choices and
// turning the choices back into the three stored fields.

import { RRule } from "rrule";
import { formatDate, isValidRule } from "../../services/node.service";

export type SimpleKind = "DAILY" | "WEEKLY" | "MONTHLY" | "YEARLY";
export type RepeatKind = "none" | SimpleKind | "custom";
export type TimeMode = "single" | "range";

export const SIMPLE_KINDS: readonly SimpleKind[] = ["DAILY", "WEEKLY", "MONTHLY", "YEARLY"];

export interface StoredTime {
  date: Date | null;
  dateEnd: Date | null;
  recurrenceRule: string | null;
}

export interface TimeEditorState {
  mode: TimeMode;
  start: Date | null;
  end: Date | null;
  kind: RepeatKind;
  interval: number;
  customRule: string;
}

const RRULE_PREFIX = /^RRULE:/i;

/** The rule's parts by upper-case name; null when some part is not NAME=VALUE. */
function ruleParts(body: string): Map<string, string> | null {
  const parts = new Map<string, string>();
  for (const piece of body.split(";")) {
    if (!piece) continue;
    const eq = piece.indexOf("=");
    if (eq <= 0) return null;
    parts.set(piece.slice(0, eq).trim().toUpperCase(), piece.slice(eq + 1).trim());
  }
  return parts;
}

/**
 * The repeat kind and interval a stored rule opens as. Only a rule made of FREQ (one of the
 * four simple frequencies) and INTERVAL opens as that kind: any other part (BYDAY, COUNT,
 * UNTIL, WKST, BYSECOND, ...) opens it as custom, so saving again keeps the rule whole.
 */
export function readStoredRule(rule: string | null): { kind: RepeatKind; interval: number } {
  if (rule === null || rule.trim() === "") return { kind: "none", interval: 1 };
  const body = rule.trim().replace(RRULE_PREFIX, "");
  const parts = isValidRule(rule) ? ruleParts(body) : null;
  if (!parts) return { kind: "custom", interval: 1 };
  let interval = 1;
  try {
    const options = RRule.parseString(body);
    if (typeof options.interval === "number" && options.interval >= 1) interval = options.interval;
  } catch {
    return { kind: "custom", interval: 1 };
  }
  const freq = (parts.get("FREQ") ?? "").toUpperCase();
  const onlySimpleParts = [...parts.keys()].every((name) => name === "FREQ" || name === "INTERVAL");
  if (onlySimpleParts && (SIMPLE_KINDS as readonly string[]).includes(freq)) return { kind: freq as SimpleKind, interval };
  return { kind: "custom", interval };
}

/** The editor's first state for a stored descriptor. */
export function initialEditorState(stored: StoredTime): TimeEditorState {
  const range = Boolean(stored.date && stored.dateEnd && stored.dateEnd.getTime() > stored.date.getTime());
  const { kind, interval } = readStoredRule(stored.recurrenceRule);
  return {
    mode: range ? "range" : "single",
    start: stored.date,
    end: range ? stored.dateEnd : null,
    kind,
    interval,
    customRule: kind === "custom" ? (stored.recurrenceRule ?? "") : "",
  };
}

/** Any entry as the interval: the larger of 1 and its integer part; not a number gives 1. */
export function normalizeInterval(entry: string | number): number {
  const value = typeof entry === "number" ? entry : Number(entry.trim());
  if (!Number.isFinite(value)) return 1;
  return Math.max(1, Math.trunc(value));
}

/** The rule to store for the choices (null: no recurrence). */
export function buildRule(state: Pick<TimeEditorState, "start" | "kind" | "interval" | "customRule">): string | null {
  if (!state.start || state.kind === "none") return null;
  if (state.kind === "custom") {
    const text = state.customRule.trim();
    return text ? text : null;
  }
  return `RRULE:FREQ=${state.kind};INTERVAL=${Math.max(1, Math.trunc(state.interval) || 1)}`;
}

/** What "Save" commits. */
export function committedTime(state: TimeEditorState): StoredTime {
  if (!state.start) return { date: null, dateEnd: null, recurrenceRule: null };
  const end = state.mode === "range" && state.end && state.end.getTime() > state.start.getTime() ? state.end : null;
  return { date: state.start, dateEnd: end, recurrenceRule: buildRule(state) };
}

/** Whether the custom rule blocks saving: some text that is not a valid rule. */
export function customRuleInvalid(state: Pick<TimeEditorState, "kind" | "customRule">): boolean {
  if (state.kind !== "custom") return false;
  const text = state.customRule.trim();
  return text !== "" && !isValidRule(text);
}

const DAY_MS = 86_400_000;

/** The local calendar date as a day number, so days of 23 or 25 hours count as one. */
function localDayNumber(date: Date): number {
  return Date.UTC(date.getFullYear(), date.getMonth(), date.getDate()) / DAY_MS;
}

/** The calendar days from the start's local date to the end's, both included: the days the
 *  calendar marks, whatever the stored times of day. */
export function daySpan(start: Date, end: Date): number {
  return localDayNumber(end) - localDayNumber(start) + 1;
}

export const SUMMARY_TEXTS = {
  pickDate: "Pick a date",
  pickRange: "Pick a start and end date",
} as const;

/** The line above the calendar. */
export function editorSummary(state: Pick<TimeEditorState, "mode" | "start" | "end">): string {
  if (!state.start) return state.mode === "single" ? SUMMARY_TEXTS.pickDate : SUMMARY_TEXTS.pickRange;
  if (state.mode === "single") return formatDate(state.start);
  let text = `${formatDate(state.start)} → ${state.end ? formatDate(state.end) : "…"}`;
  if (state.end && state.end.getTime() > state.start.getTime()) {
    const n = daySpan(state.start, state.end);
    text += ` · ${n} ${n === 1 ? "day" : "days"}`;
  }
  return text;
}

function sameDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

/** A picked day (local midnight); the previous value instead when it lies on that same day,
 *  so a stored time of day survives until another day is picked. */
export function keepTimeOfDay(picked: Date | null, previous: Date | null): Date | null {
  if (!picked) return null;
  if (previous && sameDay(picked, previous)) return previous;
  return picked;
}

export const UNIT_NAMES: Record<SimpleKind, string> = { DAILY: "day", WEEKLY: "week", MONTHLY: "month", YEARLY: "year" };

export function unitName(kind: SimpleKind, interval: number): string {
  return interval > 1 ? `${UNIT_NAMES[kind]}s` : UNIT_NAMES[kind];
}
