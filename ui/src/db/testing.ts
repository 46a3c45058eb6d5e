// Test support: a real SQLite database (better-sqlite3) built by the same migration files the
// host applies, answering the SQL bridge's commands through a stand-in page bridge. The
// services and the query layer run unchanged on top of it. Never imported by the pages.

import Database from "better-sqlite3";
import { readdirSync, readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { dirname, join } from "node:path";
import { setBridgeForTests, type PageBridge } from "../ipc";
import { closeDatabase, openDatabase, type DatabaseState } from "./database";

// From the module's own path: a DOM environment replaces the global URL class.
export const MIGRATIONS_DIR = join(dirname(fileURLToPath(import.meta.url)), "../../../migrations");

/** The migration files in the order the host applies them (by name). */
export function migrationFiles(): { name: string; sql: string }[] {
  return readdirSync(MIGRATIONS_DIR)
    .filter((name) => name.endsWith(".sql"))
    .sort()
    .map((name) => ({ name, sql: readFileSync(join(MIGRATIONS_DIR, name), "utf8") }));
}

export type Sqlite = Database.Database;

/** A fresh in-memory database with the connection settings of the host's bridge. */
export function createSqlite(options: { migrateThrough?: number } = {}): Sqlite {
  const sqlite = new Database(":memory:");
  sqlite.pragma("foreign_keys = ON");
  sqlite.pragma("recursive_triggers = OFF");
  const files = migrationFiles();
  const count = options.migrateThrough ?? files.length;
  for (const file of files.slice(0, count)) sqlite.exec(file.sql);
  return sqlite;
}

// A handler may answer later (a promise), as a command that runs as a task does.
type Handler = (args: Record<string, unknown>) => unknown;

export interface FakeBridgeOptions {
  /** What `get_db_connection_string` answers (default "sqlite:/test/quenlow.db"). */
  connectionString?: string | null;
  /** When set, `plugin:sql|load` fails with this text. */
  loadError?: string;
  /** Further commands the page may call in the test. */
  commands?: Record<string, Handler>;
  label?: string;
}

export interface FakeBridge extends PageBridge {
  /** The commands invoked so far, by name, in order. */
  calls: string[];
}

/** A column named as holding JSON answers the value of its text, as the host splices it into
 *  its answer; a text that is none, or a blob, fails the statement. */
function jsonValue(column: string, value: unknown): unknown {
  if (value === null || typeof value === "number" || typeof value === "bigint") return value;
  if (typeof value === "string") {
    try {
      return JSON.parse(value);
    } catch {
      // Reported as the host reports it, below.
    }
  }
  throw new Error(`column "${column}" holds no JSON text`);
}

function answerSelect(sqlite: Sqlite, query: string, values: unknown[], json: string[] = []): Record<string, unknown>[] {
  const statement = sqlite.prepare(query);
  if (!statement.reader) {
    statement.run(values);
    return [];
  }
  const rows = statement.all(values) as Record<string, unknown>[];
  for (const row of rows) for (const column of json) if (column in row) row[column] = jsonValue(column, row[column]);
  return rows;
}

function answerExecute(sqlite: Sqlite, query: string, values: unknown[]): [number, number] {
  const statement = sqlite.prepare(query);
  if (statement.reader) {
    statement.all(values);
    return [0, 0];
  }
  const info = statement.run(values);
  return [info.changes, Number(info.lastInsertRowid)];
}

/** A page bridge whose SQL service runs on `sqlite`; failures reject with the message text, as the host's do. */
export function fakeBridge(sqlite: Sqlite, options: FakeBridgeOptions = {}): FakeBridge {
  const connection = options.connectionString === undefined ? "sqlite:/test/quenlow.db" : options.connectionString;
  const calls: string[] = [];
  const commands: Record<string, Handler> = {
    get_db_connection_string: () => connection,
    "plugin:sql|load": (args) => {
      if (options.loadError !== undefined) throw options.loadError;
      return args.db;
    },
    "plugin:sql|execute": (args) => answerExecute(sqlite, String(args.query), (args.values as unknown[]) ?? []),
    "plugin:sql|select": (args) =>
      answerSelect(sqlite, String(args.query), (args.values as unknown[]) ?? [], args.json as string[] | undefined),
    "plugin:sql|close": () => null,
    ...options.commands,
  };
  const invoke = async (cmd: string, args: Record<string, unknown> = {}) => {
    calls.push(cmd);
    const handler = commands[cmd];
    if (!handler) throw `Command ${cmd} not found`;
    try {
      // The answer crosses the bridge as JSON, as it does from the host.
      return JSON.parse(JSON.stringify((await handler(args)) ?? null));
    } catch (error) {
      throw error instanceof Error ? error.message : error;
    }
  };
  return {
    label: options.label ?? "main",
    calls,
    invoke,
    // The handler sees the bytes under their key, as the host's command does.
    invokeBytes: (cmd, args, key, bytes) => invoke(cmd, { ...args, [key]: bytes }),
    listen: () => 0,
    unlisten: () => undefined,
    emit: async () => null,
    emitTo: async () => null,
  };
}

export interface TestDatabase {
  sqlite: Sqlite;
  bridge: FakeBridge;
  state: DatabaseState;
  close(): Promise<void>;
}

/**
 * Builds a migrated in-memory database, installs a bridge over it and opens the page's
 * handle, so `db()` and every service work as on a page. Close it after each test.
 */
export async function openTestDatabase(options: FakeBridgeOptions & { migrateThrough?: number } = {}): Promise<TestDatabase> {
  await closeDatabase();
  const sqlite = createSqlite({ migrateThrough: options.migrateThrough });
  const bridge = fakeBridge(sqlite, options);
  setBridgeForTests(bridge);
  const state = await openDatabase();
  return {
    sqlite,
    bridge,
    state,
    async close() {
      await closeDatabase();
      setBridgeForTests(null);
      sqlite.close();
    },
  };
}
