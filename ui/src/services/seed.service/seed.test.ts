import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { getSetting, deleteSetting } from "../../db/settings";
import { migrationFiles, openTestDatabase, type TestDatabase } from "../../db/testing";
import {
  DEFAULT_EDGE_TYPES,
  DEFAULT_IMPLICATIONS,
  DEFAULT_TAGS,
  EDGE_TYPE_IDS,
  GENERIC_EDGE_TYPE,
  MIGRATION_ONLY_EDGE_TYPES,
  REFERENCES_DESCRIPTION,
  TAG_IDS,
  ensureGenericLinkType,
  seedDefaults,
} from ".";
import { isIdText } from "../../db/schema";

let t: TestDatabase;

beforeEach(async () => {
  t = await openTestDatabase();
});

afterEach(async () => {
  await t.close();
});

const rows = (sql: string) => t.sqlite.prepare(sql).all();

describe("the seeded ids", () => {
  const migration = (prefix: string) => migrationFiles().find((f) => f.name.startsWith(prefix))!.sql;
  const tuples = (text: string) => [...text.matchAll(/\(\s*'([^']*)',\s*'([^']*)'(?:,\s*'([^']*)')?\s*\)/g)];

  it("agree with the seed migration", () => {
    const sql = migration("0001_");
    const [tagInsert, typeInsert, implicationInsert] = sql.split("--> statement-breakpoint");
    expect(tuples(tagInsert).map((m) => ({ id: m[1], name: m[2], colorHex: m[3] }))).toEqual(
      DEFAULT_TAGS.filter((tag) => tag.inMigration).map(({ id, name, colorHex }) => ({ id, name, colorHex })),
    );
    const migrated = [DEFAULT_EDGE_TYPES.find((e) => e.id === EDGE_TYPE_IDS.references)!, ...MIGRATION_ONLY_EDGE_TYPES];
    expect(tuples(typeInsert).map((m) => ({ id: m[1], name: m[2], colorHex: m[3] }))).toEqual(
      migrated.map(({ id, name, colorHex }) => ({ id, name, colorHex })),
    );
    expect(tuples(implicationInsert).map((m) => ({ tagId: m[1], impliedId: m[2] }))).toEqual(DEFAULT_IMPLICATIONS);
  });

  it("agree with the prune migration", () => {
    const sql = migration("0015_");
    const pruned = [...sql.matchAll(/'([0-9a-f-]{36})'/g)].map((m) => m[1]);
    expect(pruned).toEqual([...MIGRATION_ONLY_EDGE_TYPES.map((e) => e.id), EDGE_TYPE_IDS.references]);
    expect(sql).toContain(`'${REFERENCES_DESCRIPTION}'`);
  });

  it("pass the id check though not all are RFC 4122 UUIDs", () => {
    expect(TAG_IDS.idea).not.toMatch(/-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    for (const id of [...Object.values(TAG_IDS), ...Object.values(EDGE_TYPE_IDS)]) expect(isIdText(id)).toBe(true);
    expect(isIdText("not-an-id")).toBe(false);
  });
});

describe("seedDefaults", () => {
  it("completes a new workspace's vocabulary once", async () => {
    await seedDefaults();
    expect(rows("SELECT id, name, color_hex AS colorHex FROM tag ORDER BY name")).toEqual(
      [...DEFAULT_TAGS].sort((a, b) => a.name.localeCompare(b.name)).map(({ id, name, colorHex }) => ({ id, name, colorHex })),
    );
    expect(rows("SELECT id, name, color_hex AS colorHex, description FROM edge_type ORDER BY name")).toEqual(
      [...DEFAULT_EDGE_TYPES].sort((a, b) => a.name.localeCompare(b.name)),
    );
    expect(rows("SELECT tag_id AS tagId, implied_id AS impliedId FROM implied_tag")).toEqual(DEFAULT_IMPLICATIONS);
    expect(await getSetting("defaultsSeeded")).toBe("true");

    // Guarded: deleting a seeded row afterwards is permanent.
    t.sqlite.exec(`DELETE FROM tag WHERE id = '${TAG_IDS.song}'`);
    await seedDefaults();
    expect(rows(`SELECT id FROM tag WHERE id = '${TAG_IDS.song}'`)).toEqual([]);
  });

  it("keeps what the user changed when it runs again", async () => {
    await seedDefaults();
    t.sqlite.exec(`UPDATE tag SET name = 'people', description = 'mine' WHERE id = '${TAG_IDS.person}'`);
    await deleteSetting("defaultsSeeded");
    await seedDefaults();
    expect(rows(`SELECT name, description FROM tag WHERE id = '${TAG_IDS.person}'`)).toEqual([
      { name: "people", description: "mine" },
    ]);
    expect(rows("SELECT count(*) AS n FROM tag")).toEqual([{ n: DEFAULT_TAGS.length }]);
  });

  it("leaves the guard unset and the tags in place when a later step fails", async () => {
    t.sqlite.exec(`CREATE TRIGGER no_types BEFORE INSERT ON edge_type BEGIN SELECT RAISE(ABORT, 'refused'); END`);
    await expect(seedDefaults()).rejects.toThrow("refused");
    expect(await getSetting("defaultsSeeded")).toBeNull();
    expect(rows(`SELECT id FROM tag WHERE id = '${TAG_IDS.album}'`)).toHaveLength(1);
    t.sqlite.exec("DROP TRIGGER no_types");
    await seedDefaults();
    expect(await getSetting("defaultsSeeded")).toBe("true");
  });
});

describe("ensureGenericLinkType", () => {
  it("creates the generic link type again with its seeded values, and answers an existing one as it is", async () => {
    const created = await ensureGenericLinkType();
    expect(created).toMatchObject(GENERIC_EDGE_TYPE);
    t.sqlite.exec(`UPDATE edge_type SET name = 'linked' WHERE id = '${GENERIC_EDGE_TYPE.id}'`);
    expect((await ensureGenericLinkType()).name).toBe("linked");
    t.sqlite.exec(`DELETE FROM edge_type WHERE id = '${GENERIC_EDGE_TYPE.id}'`);
    expect(await ensureGenericLinkType()).toMatchObject({
      id: GENERIC_EDGE_TYPE.id,
      name: "related to",
      colorHex: "#64748b",
      description: GENERIC_EDGE_TYPE.description,
    });
  });
});
