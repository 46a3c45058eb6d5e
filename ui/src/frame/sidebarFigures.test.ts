import { afterEach, beforeEach, describe, expect, test } from "vitest";
import { openTestDatabase, type TestDatabase } from "../db/testing";
import { createNode, updateNode, nodeWrites } from "../services/node.service";
import { coalesced, readSidebarFigures, shortMemoName } from "./sidebarFigures";

let t: TestDatabase;
beforeEach(async () => {
  t = await openTestDatabase();
});
afterEach(async () => {
  await t.close();
});

function insert(id: string, name: string, createdAt: number, hidden = 0) {
  t.sqlite
    .prepare("INSERT INTO node (id, name, hidden, created_at, updated_at) VALUES (?, ?, ?, ?, ?)")
    .run(id, name, hidden, createdAt, createdAt);
}

describe("sidebar figures", () => {
  test("count only visible memos, and the last capture is the visible memo created last", async () => {
    insert("a", "Alpha", 1_700_000_000);
    insert("b", "Beta", 1_700_000_500);
    insert("h", "(hidden memo)", 1_700_000_900, 1);
    // Only 1 means hidden: any other value reads as visible.
    insert("odd", "Odd flag", 1_700_000_100, 2);
    const figures = await readSidebarFigures();
    expect(figures.memoCount).toBe(3);
    expect(figures.lastCapture).toEqual({ name: "Beta", createdAt: new Date(1_700_000_500_000) });
  });

  test("an empty workspace has no last capture", async () => {
    expect(await readSidebarFigures()).toEqual({ memoCount: 0, lastCapture: null });
  });
});

describe("following memo writes", () => {
  test("a rename through the memo service is told, and the figures read it", async () => {
    const memo = await createNode({ name: "Old name" });
    let told = 0;
    const stop = nodeWrites.subscribe(() => told++);
    await updateNode({ id: memo.id, name: "New name" });
    stop();
    expect(told).toBe(1);
    expect((await readSidebarFigures()).lastCapture?.name).toBe("New name");
  });

  test("calls during a read run it once more afterwards; a failed read stops nothing", async () => {
    const releases: (() => void)[] = [];
    let runs = 0;
    const refresh = coalesced(async () => {
      runs++;
      await new Promise<void>((done) => releases.push(done));
      if (runs === 1) throw new Error("busy");
    });
    refresh();
    refresh();
    refresh();
    expect(runs).toBe(1);
    releases[0]();
    await new Promise((done) => setTimeout(done, 0));
    expect(runs).toBe(2);
    releases[1]();
    await new Promise((done) => setTimeout(done, 0));
    expect(runs).toBe(2);
    refresh();
    expect(runs).toBe(3);
  });
});

describe("shortMemoName", () => {
  test.each([
    ["Short", "Short"],
    ["Exactly eighteen!!", "Exactly eighteen!!"],
    ["Nineteen characters", "Nineteen characte…"],
    ["A rather long memo name indeed", "A rather long mem…"],
    ["Émoji 🙂 and more text here", "Émoji 🙂 and more …"],
  ])("%j", (name, short) => {
    expect(shortMemoName(name)).toBe(short);
    expect([...shortMemoName(name)].length).toBeLessThanOrEqual(18);
  });
});
