import { describe, expect, it } from "vitest";
import { EMPTY_FILTER, type FilterState } from "./filterState";
import { dateRangeText, pillsOf } from "./filterPills";
import { tagPickerPlacement } from "../../kit/tags/TagPicker";

const names: Record<string, string> = { t1: "berlin", t2: "food", e1: "cites" };
const pills = (f: Partial<FilterState>, committed: string | null = null) =>
  pillsOf({ ...EMPTY_FILTER, ...f }, committed, (id) => names[id] ?? id, (id) => names[id] ?? id);

describe("filter pills", () => {
  it("come in the bar's order with their labels and values", () => {
    const shown = pills(
      {
        query: "x",
        tagIds: ["t1"],
        excludeTagIds: ["t2"],
        edgeTypeIds: ["e1"],
        date: { from: "2024-01-05", to: "" },
        url: "example",
        noLinks: true,
        hasDate: true,
      },
      "x",
    ).map((p) => [p.label, p.value, p.negated]);
    expect(shown).toEqual([
      ["Search", "x", false],
      ["Tag", "berlin", false],
      ["Tag", "food", true],
      ["Link", "cites", false],
      ["Date", "From 05/01/2024", false],
      ["Source", "example", false],
      ["Has a date", null, false],
      ["Without links", null, false],
    ]);
    // The query shows as a pill only once committed.
    expect(pills({ query: "x" }).map((p) => p.label)).toEqual([]);
    // An unknown tag shows its id.
    expect(pills({ tagIds: ["gone"] })[0].value).toBe("gone");
  });

  it("negating a tag moves it to the excluded set and back; removing clears it and its negation", () => {
    const chosen = pills({ tagIds: ["t1", "t2"] })[0];
    const negated = chosen.negate!();
    expect(negated.tagIds).toEqual(["t2"]);
    expect(negated.excludeTagIds).toEqual(["t1"]);
    const back = pillsOf(negated, null, (id) => id, (id) => id).find((p) => p.negated)!.negate!();
    expect(back.tagIds).toEqual(["t2", "t1"]);
    expect(back.excludeTagIds).toEqual([]);
    const place = pills({ location: "paris", locationNegate: true })[0];
    expect(place.remove()).toMatchObject({ location: "", locationNegate: false });
  });

  it("writes date ranges as DD/MM/YYYY, and texts that are no day as written", () => {
    expect(dateRangeText({ from: "2024-01-01", to: "2024-01-31" })).toBe("01/01/2024 – 31/01/2024");
    expect(dateRangeText({ from: "", to: "2024-02-29" })).toBe("Until 29/02/2024");
    expect(dateRangeText({ from: "2023-02-29", to: "" })).toBe("From 2023-02-29");
    expect(dateRangeText({ from: "", to: "" })).toBe("Any date");
  });
});

describe("tagPickerPlacement", () => {
  const rect = (top: number, left = 100, height = 24) => ({ top, bottom: top + height, left }) as DOMRect;
  const viewport = { width: 1000, height: 800 };

  it("opens below with room for 160 px, else where there is more room", () => {
    expect(tagPickerPlacement(rect(100), viewport)).toEqual({ left: 100, top: 128, width: 240, maxHeight: 664 });
    // 800 - 624 - 12 = 164 below: still below.
    expect(tagPickerPlacement(rect(600), viewport)).toMatchObject({ top: 628, maxHeight: 164 });
    // 100 below, 688 above: above, its bottom 4 px over the trigger.
    expect(tagPickerPlacement(rect(700), viewport)).toEqual({ left: 100, bottom: 104, width: 240, maxHeight: 688 });
    // Little room either way: the larger of 160 and the room.
    expect(tagPickerPlacement(rect(50, 100, 700), { width: 1000, height: 820 })).toMatchObject({ top: 754, maxHeight: 160 });
  });

  it("keeps 8 px inside the window edges", () => {
    expect(tagPickerPlacement(rect(100, 900), viewport).left).toBe(752);
    expect(tagPickerPlacement(rect(100, -20), viewport).left).toBe(8);
  });
});
