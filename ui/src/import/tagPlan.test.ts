import { describe, expect, it } from "vitest";
import type { Implication } from "../services/impliedTag.service";
import { planTags, tagKey } from "./tagPlan";

// The plan carried out on plain data: tag names by id, implications as "child > parent".
function carryOut(tags: string[], existing: { id: string; name: string }[] = [], implications: Implication[] = []) {
  const plan = planTags(tags, existing, implications);
  const names = new Map(existing.map((t) => [t.id, t.name]));
  for (const c of plan.creates) names.set(c.ref, c.name);
  const all = [...implications, ...plan.implies];
  return {
    plan,
    created: plan.creates.map((c) => c.name),
    implies: all.map((i) => `${names.get(i.tagId)} > ${names.get(i.impliedId)}`).sort(),
    tagOf: (tag: string) => names.get(plan.tagOf.get(tagKey(tag))!),
    nextRun: (more: string[]) =>
      carryOut(more, [...names].map(([id, name]) => ({ id, name })), all),
  };
}

describe("planTags", () => {
  it("keeps a two-level tag as two tags, the second implying the first", () => {
    const r = carryOut(["Project/Alpha"]);
    expect(r.created).toEqual(["Project", "Alpha"]);
    expect(r.implies).toEqual(["Alpha > Project"]);
    expect(r.tagOf("Project/Alpha")).toBe("Alpha");
  });

  it("names a shared segment by its path under every parent but the first", () => {
    const r = carryOut(["games/genres", "music/genres", "movies/genres", "music/genres/rock"]);
    expect(r.created).toEqual(["games", "genres", "music", "music/genres", "movies", "movies/genres", "rock"]);
    expect(r.implies).toEqual(["genres > games", "movies/genres > movies", "music/genres > music", "rock > music/genres"]);
    expect(["games/genres", "music/genres", "movies/genres"].map(r.tagOf)).toEqual(["genres", "music/genres", "movies/genres"]);

    // A second import maps the same tags the same way and adds nothing.
    const again = r.nextRun(["Music/Genres", "games/genres", "music/genres/rock"]);
    expect(again.created).toEqual([]);
    expect(again.plan.implies).toEqual([]);
    expect(["Music/Genres", "games/genres", "music/genres/rock"].map(again.tagOf)).toEqual(["music/genres", "genres", "rock"]);
  });

  it("reuses a workspace tag without a parent, as the plain name always did", () => {
    const r = carryOut(["music/genres"], [{ id: "t1", name: "Genres" }]);
    expect(r.created).toEqual(["music"]);
    expect(r.implies).toEqual(["Genres > music"]);
    expect(r.plan.touched.size).toBe(2);
  });
});
