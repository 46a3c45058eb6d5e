// Recurrence rules: built from the structured form, checked, put in words.

import { RRule, rrulestr } from "rrule";
import { INVALID_INPUT, ValidationException } from "../../core/errors";
import type { StructuredRecurrence } from "./types";

function utcStamp(date: Date): string {
  const pad = (n: number) => String(n).padStart(2, "0");
  return (
    `${date.getUTCFullYear()}${pad(date.getUTCMonth() + 1)}${pad(date.getUTCDate())}` +
    `T${pad(date.getUTCHours())}${pad(date.getUTCMinutes())}${pad(date.getUTCSeconds())}Z`
  );
}

/**
 * RRULE text of a structured recurrence. An empty list (no weekday chosen) constrains nothing
 * and is left out: "BYDAY=" alone is no rule. A count below 1 or an `until` that is no
 * readable date throws rather than being dropped, which would turn a bounded rule into an
 * endless one.
 */
export function recurrenceToRule(recurrence: StructuredRecurrence): string {
  const parts = [`FREQ=${recurrence.freq}`, `INTERVAL=${recurrence.interval ?? 1}`];
  const list = (name: string, values: readonly (number | string)[] | null | undefined) => {
    if (values && values.length > 0) parts.push(`${name}=${values.join(",")}`);
  };
  list("BYMONTH", recurrence.byMonth);
  list("BYMONTHDAY", recurrence.byMonthDay);
  list("BYDAY", recurrence.byWeekDay);
  if (recurrence.count !== null && recurrence.count !== undefined) {
    if (!Number.isInteger(recurrence.count) || recurrence.count < 1)
      throw new ValidationException(INVALID_INPUT, [{ path: "count", message: INVALID_INPUT }]);
    parts.push(`COUNT=${recurrence.count}`);
  }
  if (recurrence.until !== null && recurrence.until !== undefined) {
    const until = new Date(recurrence.until);
    if (Number.isNaN(until.getTime()))
      throw new ValidationException(INVALID_INPUT, [{ path: "until", message: INVALID_INPUT }]);
    parts.push(`UNTIL=${utcStamp(until)}`);
  }
  return `RRULE:${parts.join(";")}`;
}

const RULE_NUMBER_LISTS = ["bysetpos", "bymonth", "bymonthday", "byyearday", "byweekno", "byhour", "byminute", "bysecond"];

/**
 * Whether the text is one RRULE ("RRULE:" prefix optional). The recurrence library's parser is
 * lax (it takes a rule without FREQ, an unknown frequency, "COUNT=abc" or "BYDAY=XX" and fails
 * later), so the parsed options are checked as well.
 */
export function isValidRule(text: string): boolean {
  if (typeof text !== "string") return false;
  const body = text.trim().replace(/^RRULE:/i, "");
  if (!body || /[\r\n]/.test(body)) return false;
  let options: Record<string, unknown>;
  try {
    options = RRule.parseString(body) as Record<string, unknown>;
  } catch {
    return false;
  }
  if (typeof options.freq !== "number") return false;
  for (const key of ["interval", "count", "wkst"]) {
    const value = options[key];
    if (value === undefined || value === null) continue;
    if (key === "wkst") {
      if (typeof value !== "object" && typeof value !== "number") return false;
      continue;
    }
    // A rule needs one occurrence at least: INTERVAL=0 and COUNT=0 have none.
    if (!Number.isInteger(value) || (value as number) < 1) return false;
  }
  for (const key of RULE_NUMBER_LISTS) {
    const value = options[key];
    if (value === undefined || value === null) continue;
    const list = Array.isArray(value) ? value : [value];
    if (!list.every((n) => Number.isInteger(n))) return false;
  }
  const weekdays = options.byweekday;
  if (weekdays !== undefined && weekdays !== null) {
    const list = Array.isArray(weekdays) ? weekdays : [weekdays];
    if (list.some((day) => day === null || day === undefined)) return false;
  }
  if (options.until !== undefined && options.until !== null) {
    if (!(options.until instanceof Date) || Number.isNaN(options.until.getTime())) return false;
  }
  try {
    new RRule({ ...options, dtstart: new Date(0) }).toString();
  } catch {
    return false;
  }
  return true;
}

/** The rule in words from its start, or "(custom recurrence)" when it cannot be read. */
export function describeRule(rule: string, start: Date): string {
  if (!isValidRule(rule)) return "(custom recurrence)";
  try {
    return rrulestr(rule.trim(), { dtstart: start }).toText();
  } catch {
    return "(custom recurrence)";
  }
}
