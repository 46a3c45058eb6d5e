import { afterEach, describe, expect, it } from "vitest";
import { eq, sql } from "drizzle-orm";
import { setBridgeForTests } from "../ipc";
import { closeDatabase, databaseState, db, openDatabase, selectJson, withTransaction, workspaceNamed, writesIssued } from "./database";
import { aliasColumns, createQueryLayer, onlyReads, type SqlConnection } from "./driver";
import { NotFoundException, ServiceException, ValidationException } from "../core/errors";
import { edge, edgeType, node } from "./schema";
import { settingIsOn, settingOrDefault } from "./settingKeys";
import { deleteSetting, getSetting, setSetting } from "./settings";
import { addImpliedTag, listImpliedTags } from "../services/impliedTag.service";
import { createTag } from "../services/tag.service";
import { createSqlite, fakeBridge, openTestDatabase, type TestDatabase } from "./testing";

let t: TestDatabase | null = null;

afterEach(async () => {
  await t?.close();
  t = null;
});

describe("opening the database", () => {
  it("has no database and no error without a workspace", async () => {
    t = await openTestDatabase({ connectionString: null });
    expect(t.state).toEqual({ available: false, openError: null });
    expect(() => db()).toThrow(ServiceException);
    expect(t.bridge.calls).not.toContain("plugin:sql|load");
  });

  it("keeps the bridge's message when the file cannot be opened", async () => {
    t = await openTestDatabase({ loadError: "unable to open database file: /gone/quenlow.db" });
    expect(databaseState()).toEqual({ available: false, openError: "unable to open database file: /gone/quenlow.db" });
  });

  it("opens once for concurrent callers and closes ignoring a failing close", async () => {
    const sqlite = createSqlite();
    const bridge = fakeBridge(sqlite, {
      commands: {
        "plugin:sql|close": () => {
          throw "already closed";
        },
      },
    });
    setBridgeForTests(bridge);
    const [a, b] = await Promise.all([openDatabase(), openDatabase()]);
    expect(a).toEqual({ available: true, openError: null });
    expect(b).toBe(a);
    expect(bridge.calls.filter((c) => c === "plugin:sql|load")).toHaveLength(1);
    await expect(closeDatabase()).resolves.toBeUndefined();
    expect(databaseState().available).toBe(false);
    expect(() => db()).toThrow();
    setBridgeForTests(null);
    sqlite.close();
  });
});

describe("whether a workspace is named", () => {
  it.each([
    ["a workspace", "sqlite:/test/quenlow.db", true],
    ["none", null, false],
  ])("answers for %s before the database is open", async (_, connection, named) => {
    const sqlite = createSqlite();
    let release!: () => void;
    const loaded = new Promise<void>((r) => (release = r));
    const bridge = fakeBridge(sqlite, {
      connectionString: connection,
      commands: { "plugin:sql|load": (args) => loaded.then(() => args.db) },
    });
    setBridgeForTests(bridge);
    const opened = openDatabase();
    await expect(workspaceNamed()).resolves.toBe(named);
    // The database's own opening has not been answered yet.
    expect(databaseState().available).toBe(false);
    release();
    expect((await opened).available).toBe(named);
    await expect(workspaceNamed()).resolves.toBe(named);
    await closeDatabase();
    setBridgeForTests(null);
    sqlite.close();
  });
});

describe("value mapping", () => {
  it("keeps whole seconds and takes created_at from the database clock", async () => {
    t = await openTestDatabase();
    const before = Math.floor(Date.now() / 1000);
    const [row] = await db()
      .insert(node)
      .values({ name: "n", date: new Date("2025-03-05T12:00:00.900Z") })
      .returning();
    expect(row.date?.toISOString()).toBe("2025-03-05T12:00:00.000Z");
    expect(row.createdAt.getTime() % 1000).toBe(0);
    expect(row.createdAt.getTime() / 1000).toBeGreaterThanOrEqual(before - 1);
    expect(row.hidden).toBe(false);
    expect(row.searchTerms).toEqual([]);
    expect(row.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    const stored = t.sqlite.prepare("SELECT date, hidden, search_terms FROM node").get();
    expect(stored).toEqual({ date: 1741176000, hidden: 0, search_terms: "[]" });
  });

  it("reads hidden as true only for 1", async () => {
    t = await openTestDatabase();
    t.sqlite.exec(`INSERT INTO node (id, name, hidden) VALUES ('a', 'one', 1), ('b', 'two', 2), ('c', 'zero', 0)`);
    const rows = await db().select({ id: node.id, hidden: node.hidden }).from(node).orderBy(node.id);
    expect(rows.map((r) => r.hidden)).toEqual([true, false, false]);
  });

  it("reads a damaged search_terms value as an empty list without failing the read", async () => {
    t = await openTestDatabase();
    t.sqlite.exec(`INSERT INTO node (id, name, search_terms) VALUES
      ('a', 'broken', '{not json'), ('b', 'object', '{"a":1}'), ('c', 'good', '["x", 3, "y"]')`);
    const rows = await db().select({ id: node.id, terms: node.searchTerms }).from(node).orderBy(node.id);
    expect(rows.map((r) => r.terms)).toEqual([[], [], ["x", "y"]]);
  });

  it("moves updated_at on every update unless the statement sets it", async () => {
    t = await openTestDatabase();
    t.sqlite.exec(`INSERT INTO node (id, name, created_at, updated_at) VALUES ('a', 'n', 100, 100)`);
    await db().update(node).set({ name: "m" }).where(eq(node.id, "a"));
    const moved = t.sqlite.prepare("SELECT updated_at FROM node").get() as { updated_at: number };
    expect(Math.abs(moved.updated_at - Date.now() / 1000)).toBeLessThan(5);
    await db().update(node).set({ name: "o", updatedAt: new Date(200_000) }).where(eq(node.id, "a"));
    expect(t.sqlite.prepare("SELECT created_at, updated_at FROM node").get()).toEqual({ created_at: 100, updated_at: 200 });
  });
});

describe("query layer", () => {
  it("keeps both ids of a join through aliased columns", async () => {
    t = await openTestDatabase();
    t.sqlite.exec(`
      INSERT INTO node (id, name) VALUES ('n1', 'a'), ('n2', 'b');
      INSERT INTO edge_type (id, name, color_hex) VALUES ('t1', 'kind', '#000000');
      INSERT INTO edge (id, created_at, from_node_id, to_node_id, edge_type_id) VALUES ('e1', 5, 'n1', 'n2', 't1');`);
    const [row] = await db()
      .select({ link: aliasColumns(edge, "e_"), type: aliasColumns(edgeType, "t_") })
      .from(edge)
      .innerJoin(edgeType, eq(edgeType.id, edge.edgeTypeId));
    expect(row.link.id).toBe("e1");
    expect(row.link.createdAt).toEqual(new Date(5000));
    expect(row.type.id).toBe("t1");
    expect(row.type.name).toBe("kind");
    expect(row.type.description).toBeNull();
  });

  it("fails a join whose equal column names collapsed instead of shifting values", async () => {
    t = await openTestDatabase();
    t.sqlite.exec(`
      INSERT INTO node (id, name) VALUES ('n1', 'a'), ('n2', 'b');
      INSERT INTO edge_type (id, name, color_hex) VALUES ('t1', 'kind', '#000000');
      INSERT INTO edge (id, from_node_id, to_node_id, edge_type_id) VALUES ('e1', 'n1', 'n2', 't1');`);
    await expect(
      db().select({ edgeId: edge.id, typeId: edgeType.id }).from(edge).innerJoin(edgeType, eq(edgeType.id, edge.edgeTypeId)),
    ).rejects.toThrow(/1 of 2 columns/);
  });

  it("answers undefined from get when no row matches", async () => {
    t = await openTestDatabase();
    expect(await db().select().from(node).where(eq(node.id, "none")).get()).toBeUndefined();
  });

  it("fails with the database's own message, not the statement and its values", async () => {
    t = await openTestDatabase();
    await db().insert(node).values({ id: "same", name: "secret name" });
    const error = await db()
      .insert(node)
      .values({ id: "same", name: "secret name" })
      .then(
        () => null,
        (e: Error) => e,
      );
    expect(error?.message).toMatch(/UNIQUE constraint failed: node.id/);
    expect(error?.message).not.toMatch(/secret name|insert into/i);
  });

  it("rolls a transaction back whole, and keeps other statements out of it", async () => {
    t = await openTestDatabase();
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const tx = withTransaction(async (handle) => {
      await handle.insert(node).values({ id: "in-tx", name: "x" });
      await gate;
      throw new Error("stop");
    });
    const outside = db().insert(node).values({ id: "outside", name: "y" });
    await new Promise((resolve) => setTimeout(resolve, 10));
    release();
    await expect(tx).rejects.toThrow("stop");
    await outside;
    const ids = (t.sqlite.prepare("SELECT id FROM node").all() as { id: string }[]).map((r) => r.id);
    expect(ids).toEqual(["outside"]);
    expect(t.sqlite.inTransaction).toBe(false);
  });

  describe("a transaction inside another", () => {
    const ids = () => (t!.sqlite.prepare("SELECT id FROM node ORDER BY id").all() as { id: string }[]).map((r) => r.id);

    it("runs a service's own transaction inside the caller's, committed or rolled back with it", async () => {
      t = await openTestDatabase();
      const [a, b] = [await createTag({ name: "a", colorHex: "#000000" }), await createTag({ name: "b", colorHex: "#000000" })];
      const pairs = async () => (await listImpliedTags()).filter((pair) => pair.tagId === a.id);
      const failed = withTransaction(async (tx) => {
        await tx.insert(node).values({ id: "first", name: "x" });
        await addImpliedTag({ tagId: a.id, impliedId: b.id }, tx);
        throw new Error("stop");
      });
      await expect(failed).rejects.toThrow("stop");
      expect(ids()).toEqual([]);
      expect(await pairs()).toEqual([]);

      await withTransaction(async (tx) => {
        await tx.insert(node).values({ id: "second", name: "y" });
        await addImpliedTag({ tagId: a.id, impliedId: b.id }, tx);
      });
      expect(ids()).toEqual(["second"]);
      expect(await pairs()).toEqual([{ tagId: a.id, impliedId: b.id }]);
      expect(t.sqlite.inTransaction).toBe(false);
    });

    it("undoes only the inner work when the inner part fails and the caller goes on", async () => {
      t = await openTestDatabase();
      await withTransaction(async (tx) => {
        await tx.insert(node).values({ id: "outer", name: "x" });
        const inner = withTransaction(async (inside) => {
          await inside.insert(node).values({ id: "inner", name: "y" });
          await withTransaction(async (deepest) => {
            await deepest.insert(node).values({ id: "deepest", name: "z" });
          }, inside);
          throw new Error("inner failed");
        }, tx);
        await expect(inner).rejects.toThrow("inner failed");
        await tx.insert(node).values({ id: "after", name: "w" });
      });
      expect(ids()).toEqual(["after", "outer"]);
    });

    it("opens a transaction of its own when handed the page's handle", async () => {
      t = await openTestDatabase();
      await expect(
        withTransaction(async (tx) => {
          await tx.insert(node).values({ id: "x", name: "x" });
          throw new Error("stop");
        }, db()),
      ).rejects.toThrow("stop");
      expect(ids()).toEqual([]);
    });
  });

  it("runs raw statements through execute and select", async () => {
    t = await openTestDatabase();
    await db().run(sql`INSERT INTO app_setting (key, value) VALUES ('k', 'v')`);
    expect(await db().all(sql`SELECT key, value FROM app_setting`)).toEqual([["k", "v"]]);
  });

  describe("the order of a page's statements", () => {
    /** A connection whose statements end when the test says; it notes which have started. */
    function heldConnection() {
      const started: string[] = [];
      const pending = new Map<string, { end: () => void; fail: () => void }>();
      const hold = (query: string) =>
        new Promise<never[]>((resolve, reject) => {
          const name = /'(\w+)'/.exec(query)?.[1] ?? query;
          started.push(name);
          pending.set(name, { end: () => resolve([]), fail: () => reject(new Error(`${name} failed`)) });
        });
      const conn: SqlConnection = { execute: hold, select: hold };
      const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
      return { conn, started, flush, end: (name: string) => pending.get(name)!.end(), fail: (name: string) => pending.get(name)!.fail() };
    }

    it("sends reads issued together at once; a write waits for them, and reads after it for the write", async () => {
      const c = heldConnection();
      const layer = createQueryLayer(c.conn);
      const read = (name: string) => layer.db.all(sql.raw(`SELECT '${name}'`)).catch(() => "failed");
      // The builder sends a statement when it is first awaited: these are sent as issued.
      const write = (name: string) => layer.db.run(sql.raw(`UPDATE app_setting SET value = '${name}'`)).then((r) => r);
      const all = [read("r1"), read("r2"), write("w1"), read("r3"), read("r4"), write("w2")];
      await c.flush();
      expect(c.started).toEqual(["r1", "r2"]);
      c.end("r2");
      await c.flush();
      expect(c.started).toEqual(["r1", "r2"]);
      c.fail("r1"); // a failed read does not stop the line
      await c.flush();
      expect(c.started).toEqual(["r1", "r2", "w1"]);
      c.end("w1");
      await c.flush();
      expect(c.started).toEqual(["r1", "r2", "w1", "r3", "r4"]);
      c.end("r4");
      c.end("r3");
      await c.flush();
      expect(c.started).toEqual(["r1", "r2", "w1", "r3", "r4", "w2"]);
      c.end("w2");
      expect(await all[0]).toBe("failed");
      await Promise.all(all);
    });

    it("sends a read of JSON columns beside the other reads, naming its columns", async () => {
      const c = heldConnection();
      const asked: (string[] | undefined)[] = [];
      const layer = createQueryLayer({
        ...c.conn,
        select: (query, values, json) => {
          asked.push(json);
          return c.conn.select(query, values);
        },
      });
      const all = [
        layer.db.all(sql.raw("SELECT 'r1'")).then((r) => r),
        layer.selectJson("SELECT 'j1'", ["a"]),
        layer.db.run(sql.raw("UPDATE app_setting SET value = 'w1'")).then((r) => r),
        layer.selectJson("SELECT 'j2'", ["b", "c"]),
      ];
      await c.flush();
      expect(c.started).toEqual(["r1", "j1"]);
      c.end("j1");
      c.end("r1");
      await c.flush();
      expect(c.started).toEqual(["r1", "j1", "w1"]);
      c.end("w1");
      await c.flush();
      expect(c.started).toEqual(["r1", "j1", "w1", "j2"]);
      c.end("j2");
      await Promise.all(all);
      expect(asked).toEqual([undefined, ["a"], ["b", "c"]]);
    });

    it("keeps reads out of a transaction underway", async () => {
      const c = heldConnection();
      const layer = createQueryLayer(c.conn);
      const tx = layer.transaction((handle) => handle.all(sql.raw("SELECT 'inside'")));
      const after = layer.db.all(sql.raw("SELECT 'after'")).then((r) => r);
      await c.flush();
      expect(c.started).toEqual(["BEGIN IMMEDIATE"]);
      c.end("BEGIN IMMEDIATE");
      await c.flush();
      c.end("inside");
      await c.flush();
      expect(c.started).toEqual(["BEGIN IMMEDIATE", "inside", "COMMIT"]);
      c.end("COMMIT");
      await c.flush();
      expect(c.started.at(-1)).toBe("after");
      c.end("after");
      await Promise.all([tx, after]);
    });

    it.each([
      ["SELECT id FROM node", "all", true],
      ["  select 1", "values", true],
      ["WITH t AS (SELECT 1) SELECT * FROM t", "all", true],
      ["WITH t AS (SELECT 1) DELETE FROM node WHERE id IN t", "all", false],
      ["INSERT INTO tag (name) VALUES ('a') RETURNING id", "get", false],
      ["UPDATE node SET name = 'x' RETURNING id", "all", false],
      ["SELECT 1", "run", false],
    ] as const)("%s (%s) only reads: %s", (query, method, reads) => {
      expect(onlyReads(query, method)).toBe(reads);
    });
  });

  it("counts what may write as it is sent: a statement, a write that answers rows, a transaction once, a reopening", async () => {
    t = await openTestDatabase();
    const start = writesIssued();
    const steps: [string, () => Promise<unknown>][] = [
      ["a read", () => db().select().from(node)],
      ["a read of JSON", () => selectJson("SELECT json_array(1) AS j", ["j"])],
      ["an insert", () => db().insert(node).values({ id: "n1", name: "a" })],
      ["an insert answering its row", () => db().insert(node).values({ id: "n2", name: "b" }).returning()],
      [
        "a transaction with a savepoint",
        () =>
          withTransaction(async (tx) => {
            await tx.update(node).set({ name: "c" }).where(eq(node.id, "n1"));
            await withTransaction((inner) => inner.delete(node).where(eq(node.id, "n2")), tx);
          }),
      ],
      ["closing and opening", () => closeDatabase().then(openDatabase)],
    ];
    const counts: [string, number][] = [];
    for (const [name, step] of steps) {
      await step();
      counts.push([name, writesIssued() - start]);
    }
    expect(counts).toEqual([
      ["a read", 0],
      ["a read of JSON", 0],
      ["an insert", 1],
      ["an insert answering its row", 2],
      ["a transaction with a savepoint", 3],
      ["closing and opening", 4],
    ]);
  });
});

describe("settings store", () => {
  it("answers null when absent, keeps one row per key and deletes absent keys quietly", async () => {
    t = await openTestDatabase();
    expect(await getSetting("mcpPort")).toBeNull();
    await setSetting("mcpPort", "7000");
    await setSetting("mcpPort", "7001");
    expect(await getSetting("mcpPort")).toBe("7001");
    expect(t.sqlite.prepare("SELECT count(*) AS n FROM app_setting").get()).toEqual({ n: 1 });
    await deleteSetting("mcpPort");
    await expect(deleteSetting("mcpPort")).resolves.toBeUndefined();
    expect(await getSetting("mcpPort")).toBeNull();
  });
});

describe("setting keys", () => {
  it.each([
    ["openMainWindowOnLaunch", null, true],
    ["openMainWindowOnLaunch", "no", true],
    ["openMainWindowOnLaunch", "false", false],
    ["notifyOnDraftReady", "false", false],
    ["mcpEnabled", null, false],
    ["mcpEnabled", "TRUE", false],
    ["mcpEnabled", "true", true],
    ["sidebarCollapsed", null, false],
  ] as const)("%s stored as %j is on: %s", (key, stored, on) => {
    expect(settingIsOn(key, stored)).toBe(on);
  });

  it("answers each key's default when absent", () => {
    expect(settingOrDefault("mcpPort", null)).toBe("7711");
    expect(settingOrDefault("commandBarShortcut", null)).toBe("CommandOrControl+K");
    expect(settingOrDefault("globalShortcut", null)).toBeNull();
    expect(settingOrDefault("vaultAutoLockMinutes", "30")).toBe("30");
  });
});

describe("service exceptions", () => {
  it("names the resource and identifier of a missing record", () => {
    const error = new NotFoundException("node", "42");
    expect(error.message).toBe("node not found: 42");
    expect(error).toBeInstanceOf(ServiceException);
    expect([error.name, error.resource, error.identifier]).toEqual(["NotFoundException", "node", "42"]);
  });

  it("carries issues (none by default) and a cause only when given", () => {
    expect(new ValidationException("Invalid node input").issues).toEqual([]);
    expect("cause" in new ServiceException("x")).toBe(false);
    expect(new ServiceException("x", { cause: 1 }).cause).toBe(1);
  });
});
