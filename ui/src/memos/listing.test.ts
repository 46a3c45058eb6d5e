import { describe, expect, it } from "vitest";
import type { NodeRecord, TagRecord } from "../db/schema";
import { captureSessions, dayGroups, dayHeading, sessionDateText } from "./listing";
import { summaryOf } from "./views/cardSummary";
import type { MemoRow } from "./memoRow";

const MIN = 60_000;
const base = new Date(2025, 2, 5, 14, 0, 0).getTime();

function row(name: string, createdAt: number, extra: Partial<NodeRecord> = {}, tags: Partial<TagRecord>[] = []): MemoRow {
  return {
    node: { id: name, name, createdAt: new Date(createdAt), note: null, locationLabel: null, ...extra } as NodeRecord,
    tags: tags as TagRecord[],
    coverImage: null,
  };
}

const names = (rows: MemoRow[]) => rows.map((r) => r.node.name);

describe("captureSessions", () => {
  it("measures the gap between neighbours, not from the session's first memo", () => {
    // Newest first: 18 minutes between the first and the third, 9 between neighbours.
    const rows = [row("c", base + 18 * MIN), row("b", base + 9 * MIN), row("a", base)];
    const sessions = captureSessions(rows);
    expect(sessions).toHaveLength(1);
    expect(names(sessions[0].rows)).toEqual(["c", "b", "a"]);
    expect(sessions[0].at.getTime()).toBe(base + 18 * MIN);
  });

  it("starts a new session at a gap of ten minutes or more", () => {
    const rows = [row("d", base + 30 * MIN), row("c", base + 20 * MIN), row("b", base + 10 * MIN + 1000), row("a", base)];
    expect(captureSessions(rows).map((s) => names(s.rows))).toEqual([["d"], ["c", "b"], ["a"]]);
    expect(captureSessions([])).toEqual([]);
  });
});

describe("dayGroups", () => {
  it("groups neighbouring memos of the same local day", () => {
    const late = new Date(2025, 2, 5, 23, 59).getTime();
    const early = new Date(2025, 2, 5, 0, 1).getTime();
    const before = new Date(2025, 2, 4, 23, 59).getTime();
    const groups = dayGroups([row("x", late), row("y", early), row("z", before)]);
    expect(groups.map((g) => names(g.rows))).toEqual([["x", "y"], ["z"]]);
    expect(dayHeading(groups[0].date)).toEqual({ day: "MAR 5", year: "2025" });
    expect(sessionDateText(new Date(2025, 0, 9, 7, 5))).toBe("Jan 9, 2025 · 07:05");
  });

  const at = (year: number, month: number, day: number, hour: number) => {
    const d = new Date(2000, month, day, hour);
    d.setFullYear(year);
    return d.getTime();
  };
  it.each([
    ["a day that comes back after another", [at(2025, 2, 5, 9), at(2025, 2, 4, 9), at(2025, 2, 5, 8)], [["0"], ["1"], ["2"]]],
    ["the same date a hundred years apart", [at(25, 2, 5, 9), at(1925, 2, 5, 9), at(1925, 2, 5, 8)], [["0"], ["1", "2"]]],
    ["midnight opens the next day", [at(2025, 2, 6, 0), at(2025, 2, 5, 23), at(2025, 2, 5, 0)], [["0"], ["1", "2"]]],
  ])("groups by the local calendar day: %s", (_, times, grouped) => {
    const groups = dayGroups(times.map((t, i) => row(String(i), t)));
    expect(groups.map((g) => names(g.rows))).toEqual(grouped);
    expect(groups.map((g) => g.key)).toEqual(groups.map((g) => `${g.date.getFullYear()}-${g.date.getMonth() + 1}-${g.date.getDate()}`));
  });
});

describe("summaryOf", () => {
  it("takes the note in one line, else the place, else the tag names, cut at 140 characters", () => {
    expect(summaryOf(row("a", base, { note: "  one\n\n two\tthree  " }))).toBe("one two three");
    expect(summaryOf(row("a", base, { note: "   ", locationLabel: "Paris" }))).toBe("Paris");
    expect(summaryOf(row("a", base, {}, [{ name: "x" }, { name: "y" }]))).toBe("x, y");
    expect(summaryOf(row("a", base))).toBe("");
    const long = `${"a".repeat(138)} bcd`;
    expect(summaryOf(row("a", base, { note: long }))).toBe(`${"a".repeat(138)}…`);
    expect(summaryOf(row("a", base, { note: "b".repeat(140) }))).toBe("b".repeat(140));
  });

  it("shows the note's words without its Markdown, then joins white space and cuts", () => {
    const note = "**Bread baking basics**\n\n![s](corvel-image://ab12.png)\nSee [[Sourdough]] and [the guide](https://example.com).";
    expect(summaryOf(row("a", base, { note }))).toBe("Bread baking basics See Sourdough and the guide.");
    // The 140 characters are counted on what is shown, not on the Markdown.
    const long = `**${"a".repeat(138)}** bcd`;
    expect(summaryOf(row("a", base, { note: long }))).toBe(`${"a".repeat(138)}…`);
    // A note of nothing but a picture falls back as an empty one does.
    expect(summaryOf(row("a", base, { note: "![s](corvel-image://ab12.png)", locationLabel: "Paris" }))).toBe("Paris");
  });
});
