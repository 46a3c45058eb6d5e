import { afterEach, beforeEach, describe, expect, test } from "vitest";
import { openTestDatabase, type TestDatabase } from "../../db/testing";
import { createNode, getNode, updateNode } from "../../services/node.service";
import {
  committedTime,
  editorSummary,
  initialEditorState,
  keepTimeOfDay,
  normalizeInterval,
  readStoredRule,
  type TimeEditorState,
} from "./timeModel";

const START = new Date(2031, 4, 1);

describe("reading a stored rule", () => {
  test.each([
    [null, "none", 1],
    ["RRULE:FREQ=MONTHLY;INTERVAL=3", "MONTHLY", 3],
    ["FREQ=DAILY", "DAILY", 1],
    ["rrule:freq=yearly;interval=2", "YEARLY", 2],
    ["FREQ=WEEKLY;BYDAY=MO", "custom", 1],
    ["FREQ=WEEKLY;INTERVAL=2;COUNT=5", "custom", 2],
    ["FREQ=HOURLY", "custom", 1],
    // Parts the simple kinds cannot carry open as custom too, so a save keeps them.
    ["FREQ=WEEKLY;INTERVAL=2;WKST=SU", "custom", 2],
    ["FREQ=DAILY;BYSECOND=30", "custom", 1],
    ["FREQ=WEEKLY;INTERVAL=abc", "custom", 1],
    ["not a rule", "custom", 1],
  ])("%s opens as %s every %i", (rule, kind, interval) => {
    expect(readStoredRule(rule)).toEqual({ kind, interval });
  });

  test("a custom rule opens with its own text", () => {
    const state = initialEditorState({ date: START, dateEnd: null, recurrenceRule: "FREQ=WEEKLY;BYDAY=MO" });
    expect(state).toMatchObject({ kind: "custom", customRule: "FREQ=WEEKLY;BYDAY=MO", mode: "single" });
  });
});

describe("round trips through the memo service", () => {
  let t: TestDatabase;
  beforeEach(async () => {
    t = await openTestDatabase();
  });
  afterEach(async () => {
    await t.close();
  });

  // What opening the editor on a stored rule and saving it unchanged stores again.
  test.each([
    ["RRULE:FREQ=DAILY;INTERVAL=1", "RRULE:FREQ=DAILY;INTERVAL=1"],
    ["FREQ=WEEKLY", "RRULE:FREQ=WEEKLY;INTERVAL=1"],
    ["RRULE:FREQ=MONTHLY;INTERVAL=3", "RRULE:FREQ=MONTHLY;INTERVAL=3"],
    ["RRULE:FREQ=YEARLY;INTERVAL=10", "RRULE:FREQ=YEARLY;INTERVAL=10"],
    ["RRULE:FREQ=YEARLY;BYMONTH=7;BYMONTHDAY=14", "RRULE:FREQ=YEARLY;BYMONTH=7;BYMONTHDAY=14"],
    ["FREQ=WEEKLY;BYDAY=MO,WE;UNTIL=20351231T000000Z", "FREQ=WEEKLY;BYDAY=MO,WE;UNTIL=20351231T000000Z"],
    ["FREQ=MONTHLY;BYSETPOS=-1;BYDAY=FR;COUNT=12", "FREQ=MONTHLY;BYSETPOS=-1;BYDAY=FR;COUNT=12"],
    ["FREQ=WEEKLY;INTERVAL=2;WKST=SU", "FREQ=WEEKLY;INTERVAL=2;WKST=SU"],
    ["FREQ=MINUTELY;INTERVAL=15", "FREQ=MINUTELY;INTERVAL=15"],
  ])("%s is stored again as %s", async (rule, expected) => {
    const memo = await createNode({ name: "Recurring", date: START, recurrenceRule: rule });
    const stored = (await getNode(memo.id))!;
    const state = initialEditorState(stored);
    await updateNode({ id: memo.id, ...committedTime(state) });
    expect((await getNode(memo.id))?.recurrenceRule).toBe(expected);
  });

  test("a stored span opens as a range and keeps both ends", async () => {
    const end = new Date(2031, 4, 3, 18, 0);
    const memo = await createNode({ name: "Festival", date: START, dateEnd: end });
    const state = initialEditorState((await getNode(memo.id))!);
    expect(state.mode).toBe("range");
    await updateNode({ id: memo.id, ...committedTime(state) });
    expect((await getNode(memo.id))?.dateEnd?.getTime()).toBe(end.getTime());
  });
});

describe("what Save commits", () => {
  const base: TimeEditorState = { mode: "single", start: START, end: null, kind: "none", interval: 1, customRule: "" };

  test.each<[string, Partial<TimeEditorState>, { dateEnd: Date | null; recurrenceRule: string | null }]>([
    ["weekly every 2", { kind: "WEEKLY", interval: 2 }, { dateEnd: null, recurrenceRule: "RRULE:FREQ=WEEKLY;INTERVAL=2" }],
    ["daily with the first interval", { kind: "DAILY" }, { dateEnd: null, recurrenceRule: "RRULE:FREQ=DAILY;INTERVAL=1" }],
    ["a range ending on its start", { mode: "range", end: START }, { dateEnd: null, recurrenceRule: null }],
    ["a range", { mode: "range", end: new Date(2031, 4, 3) }, { dateEnd: new Date(2031, 4, 3), recurrenceRule: null }],
    ["custom text trimmed", { kind: "custom", customRule: "  FREQ=YEARLY;BYMONTH=7  " }, { dateEnd: null, recurrenceRule: "FREQ=YEARLY;BYMONTH=7" }],
    ["empty custom text", { kind: "custom", customRule: "  " }, { dateEnd: null, recurrenceRule: null }],
  ])("%s", (_name, patch, expected) => {
    expect(committedTime({ ...base, ...patch })).toEqual({ date: START, ...expected });
  });

  test("without a start date everything is cleared, the recurrence too", () => {
    expect(committedTime({ ...base, start: null, kind: "MONTHLY", interval: 2 })).toEqual({
      date: null,
      dateEnd: null,
      recurrenceRule: null,
    });
  });
});

describe("the editor's helpers", () => {
  test.each([
    ["3", 3],
    ["2.9", 2],
    ["0", 1],
    ["-4", 1],
    ["", 1],
    ["abc", 1],
  ])("the entry %s gives the interval %i", (entry, interval) => {
    expect(normalizeInterval(entry)).toBe(interval);
  });

  test.each<[Partial<TimeEditorState>, string]>([
    [{ mode: "single", start: null }, "Pick a date"],
    [{ mode: "range", start: null }, "Pick a start and end date"],
    [{ mode: "single", start: new Date(2031, 4, 1) }, "01/05/2031"],
    [{ mode: "range", start: new Date(2031, 4, 1), end: null }, "01/05/2031 → …"],
    [{ mode: "range", start: new Date(2031, 4, 1), end: new Date(2031, 4, 3) }, "01/05/2031 → 03/05/2031 · 3 days"],
    [{ mode: "range", start: new Date(2031, 4, 1), end: new Date(2031, 4, 2) }, "01/05/2031 → 02/05/2031 · 2 days"],
    // The count is of calendar days, both ends included, whatever the times of day.
    [{ mode: "range", start: new Date(2031, 4, 1, 14), end: new Date(2031, 4, 3) }, "01/05/2031 → 03/05/2031 · 3 days"],
    [{ mode: "range", start: new Date(2031, 4, 1, 9), end: new Date(2031, 4, 3, 23, 30) }, "01/05/2031 → 03/05/2031 · 3 days"],
    [{ mode: "range", start: new Date(2031, 4, 1, 8), end: new Date(2031, 4, 1, 18) }, "01/05/2031 → 01/05/2031 · 1 day"],
    [{ mode: "range", start: new Date(2031, 2, 1), end: new Date(2031, 3, 30) }, "01/03/2031 → 30/04/2031 · 61 days"],
  ])("summary of %o", (state, text) => {
    expect(editorSummary({ mode: "single", start: null, end: null, ...state })).toBe(text);
  });

  test("a pick on the stored day keeps its time of day; another day is its local midnight", () => {
    const stored = new Date(2031, 4, 1, 15, 45);
    expect(keepTimeOfDay(new Date(2031, 4, 1), stored)).toBe(stored);
    expect(keepTimeOfDay(new Date(2031, 4, 2), stored)).toEqual(new Date(2031, 4, 2));
    expect(keepTimeOfDay(null, stored)).toBeNull();
  });
});
