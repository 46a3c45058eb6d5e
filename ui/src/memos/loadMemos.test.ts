import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { vault } from "../app/ports";
import type { NodeRecord } from "../db/schema";
import { openTestDatabase, type TestDatabase } from "../db/testing";
import { HEAD_ROWS, loadMemoData, loadMemoHead, type MemoData } from "./loadMemos";
import { captureSessions, dayGroups, homeStats } from "./listing";

let t: TestDatabase;

beforeEach(async () => {
  t = await openTestDatabase();
});

afterEach(async () => {
  vault.clear();
  await t.close();
});

const NOW = 1_750_000_000;

/**
 * 300 memos over several capture sessions and days: runs of memos a few minutes apart, gaps
 * of more than ten minutes between runs, memos sharing a second (names that sort by case),
 * three tags on some, covers, places, hidden memos and links.
 */
function seed(): void {
  const db = t.sqlite;
  for (let i = 0; i < 6; i++)
    db.prepare("INSERT INTO tag (id, name, color_hex) VALUES (?, ?, '#6366f1')").run(`t-${i}`, `tag ${(i * 7) % 6}`);
  db.prepare("INSERT INTO edge_type (id, name, color_hex) VALUES ('e-0', 'about', '#f97316'), ('e-1', 'cites', '#10b981')").run();
  db.prepare("INSERT INTO image (hash, ext, byte_size) VALUES (?, 'png', 42)").run("a".repeat(64));
  let at = NOW;
  const insert = db.prepare(
    `INSERT INTO node (id, name, note, hidden, encrypted_payload, location_lat, location_lng, cover_image_hash, created_at, updated_at)
     VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
  );
  for (let i = 0; i < 300; i++) {
    // Mostly 4 minutes apart, every 23rd memo after a gap of 15 minutes (a new session),
    // every 5th in the same second as the one before.
    if (i % 23 === 0) at -= 900;
    else if (i % 5 !== 0) at -= 240 + (i % 3) * 100;
    const hidden = i % 37 === 5;
    const name = hidden ? "(hidden memo)" : `${i % 2 === 0 ? "b" : "B"}memo ${i}`;
    const cover = i % 11 === 0 ? "a".repeat(64) : null;
    const place = !hidden && i % 7 === 0;
    insert.run(`n-${String(i).padStart(3, "0")}`, name, `note ${i}`, hidden ? 1 : 0, hidden ? JSON.stringify({ name: `secret ${i}`, lat: i % 2 === 0 ? 10 : null }) : null,
      place ? 48.8 : null, place ? 2.3 : null, hidden ? null : cover, at, at);
    for (let k = 0; k < i % 4; k++)
      db.prepare("INSERT INTO node_tag (node_id, tag_id) VALUES (?, ?)").run(`n-${String(i).padStart(3, "0")}`, `t-${(i + k) % 6}`);
  }
  for (let i = 0; i < 120; i++)
    db.prepare("INSERT INTO edge (id, from_node_id, to_node_id, edge_type_id) VALUES (?, ?, ?, ?)").run(
      `l-${i}`, `n-${String(i).padStart(3, "0")}`, `n-${String((i * 7 + 3) % 300).padStart(3, "0")}`, `e-${i % 2}`);
  const sealedTag = db.prepare("SELECT id, name, description, color_hex AS colorHex FROM tag WHERE id = 't-0'").get() as never;
  const sealedTags = new Set<string>();
  const hiddenIds = (db.prepare("SELECT id FROM node WHERE hidden = 1 ORDER BY id").all() as { id: string }[]).map((r) => r.id);
  hiddenIds.forEach((id, i) => {
    if (i % 3 !== 0) return;
    sealedTags.add(id);
    db.prepare("DELETE FROM node_tag WHERE node_id = ?").run(id);
  });
  const readView = (row: NodeRecord): NodeRecord => {
    if (!row.hidden || !row.encryptedPayload) return row;
    const p = JSON.parse(row.encryptedPayload) as { name: string; lat: number | null };
    return { ...row, name: p.name, locationLat: p.lat, locationLng: p.lat === null ? null : 1 };
  };
  // The vault's read view of a hidden memo, standing in for the host's cryptography.
  vault.fill({
    ...vault.absent,
    store: {
      ...vault.absent.store,
      readHidden: async (row) => readView(row),
      // Every third hidden memo names the first tag in its payload (and has none in the table).
      readHiddenListing: async (rows) =>
        rows.map((row) => ({ node: readView(row), tags: sealedTags.has(row.id) ? [sealedTag] : [] })),
    },
  });
}

function tagUses(data: MemoData): Map<string, number> {
  const uses = new Map<string, number>();
  for (const r of data.rows) for (const tag of r.tags) uses.set(tag.id, (uses.get(tag.id) ?? 0) + 1);
  return uses;
}

describe("the head of the memo list", () => {
  it.each([true, false])("is the start of the whole list with its figures (vault unlocked: %s)", async (unlocked) => {
    seed();
    const whole = await loadMemoData({ unlocked });
    const head = await loadMemoHead({ unlocked });

    // Same rows in the same order: records, tags (by name) and covers.
    expect(head.rows).toEqual(whole.rows.slice(0, HEAD_ROWS));
    expect(head.tags).toEqual(whole.tags);
    expect(head.edgeTypes).toEqual(whole.edgeTypes);

    // The figures of the whole list, without its rows.
    const sessions = captureSessions(whole.rows);
    expect(sessions.length).toBeGreaterThan(5);
    expect(head.head?.stats).toEqual(homeStats(whole.rows, whole.tags, whole.edges));
    expect(head.head?.sessions).toBe(sessions.length);
    expect(head.head?.tagUses).toEqual(tagUses(whole));
    const typeUses = new Map<string, number>();
    for (const e of whole.edges) typeUses.set(e.edgeTypeId, (typeUses.get(e.edgeTypeId) ?? 0) + 1);
    expect(head.head?.edgeTypeUses).toEqual(typeUses);

    // The day headings of the latest session as the whole session has them.
    const headDays = dayGroups(captureSessions(head.rows)[0].rows).map((d) => d.key);
    const wholeDays = new Map(dayGroups(sessions[0].rows).map((d) => [d.key, d.rows.length]));
    expect([...head.head!.dayCounts]).toEqual(headDays.map((key) => [key, wholeDays.get(key)]));
  });

  it("keeps a latest session longer than the head whole in its day counts", async () => {
    const insert = t.sqlite.prepare("INSERT INTO node (id, name, created_at, updated_at) VALUES (?, ?, ?, ?)");
    // One session of 80 memos a minute apart, across a local midnight, then an older one.
    const midnight = Math.floor(new Date(2025, 2, 5).getTime() / 1000);
    for (let i = 0; i < 80; i++) insert.run(`s-${i}`, `memo ${i}`, midnight + 40 * 60 - i * 60, 0);
    for (let i = 0; i < 5; i++) insert.run(`o-${i}`, `old ${i}`, midnight - 86_400 * 3 - i * 60, 0);
    const whole = await loadMemoData({ unlocked: false });
    const head = await loadMemoHead({ unlocked: false, limit: 20 });
    expect(head.rows.map((r) => r.node.id)).toEqual(whole.rows.slice(0, 20).map((r) => r.node.id));
    expect(head.head?.sessions).toBe(2);
    expect([...head.head!.dayCounts.values()]).toEqual([41]);
    expect(head.head?.stats.memos).toBe(85);
    // A head that reaches into the day before: that day goes on past the head.
    const longer = await loadMemoHead({ unlocked: false, limit: 45 });
    expect([...longer.head!.dayCounts.values()]).toEqual([41, 39]);
  });

  it("is empty on an empty workspace", async () => {
    const head = await loadMemoHead({ unlocked: true });
    expect(head.rows).toEqual([]);
    expect(head.head).toMatchObject({ stats: { memos: 0, links: 0, places: 0 }, sessions: 0, dayCounts: new Map() });
  });
});
