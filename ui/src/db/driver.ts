// The query builder's driver over the host's SQL bridge. Statements of one page run in the
// order the services issue them: reads issued one after another go out together (none
// changes what another answers), anything else waits for every statement before it, and
// what follows waits for it. A transaction holds the line for its whole length, so no other
// statement of the page lands inside it.

import { getTableColumns, sql, type SQL, type Table } from "drizzle-orm";
import { drizzle, type SqliteRemoteDatabase } from "drizzle-orm/sqlite-proxy";
import { executeSql, selectSql, type BindValue } from "../host/sql";
import { errorText } from "../ipc";
import { schema } from "./schema";

export type Db = SqliteRemoteDatabase<typeof schema>;

type Method = "run" | "all" | "values" | "get";

/** The two bridge calls the driver needs; tests may stand in their own. */
export interface SqlConnection {
  execute(query: string, values: BindValue[]): Promise<unknown>;
  /** `json`: the columns whose texts come as the JSON values they hold (see selectSql). */
  select(query: string, values: BindValue[], json?: string[]): Promise<Record<string, unknown>[]>;
}

/** The SQL bridge of the host for one loaded database name. */
export function bridgeConnection(dbName: string): SqlConnection {
  return {
    execute: (query, values) => executeSql(dbName, query, values),
    select: (query, values, json) => selectSql(dbName, query, values, json),
  };
}

/** A failure the database reported, carrying the bridge's own message. */
function bridgeFailure(error: unknown): Error {
  return error instanceof Error ? error : new Error(errorText(error));
}

function bindValue(value: unknown): BindValue {
  if (value === undefined || value === null) return null;
  if (typeof value === "boolean") return value ? 1 : 0;
  if (typeof value === "bigint") return Number(value);
  if (typeof value === "number" || typeof value === "string") return value;
  return String(value);
}

async function send(conn: SqlConnection, query: string, params: unknown[], method: Method): Promise<{ rows: unknown }> {
  const values = params.map(bindValue);
  try {
    if (method === "run") {
      await conn.execute(query, values);
      return { rows: [] };
    }
    const objects = await conn.select(query, values);
    const lists = objects.map((row) => Object.values(row));
    // No row answers nothing, so the builder answers undefined rather than a record of
    // undefined fields.
    if (method === "get") return { rows: lists[0] };
    return { rows: lists };
  } catch (error) {
    throw bridgeFailure(error);
  }
}

const settled = () => undefined;

/** Runs tasks in order: a shared task (a read) starts once the last exclusive task before it
 *  has ended, beside other shared ones; an exclusive task starts once every task before it has
 *  ended. A failed task does not stop the line. */
class StatementLine {
  /** Every task issued so far has ended. */
  private tail: Promise<unknown> = Promise.resolve();
  /** The last exclusive task has ended. */
  private barrier: Promise<unknown> = Promise.resolve();

  run<T>(task: () => Promise<T>, shared = false): Promise<T> {
    if (shared) {
      const result = this.barrier.then(task, task);
      this.tail = Promise.all([this.tail, result.then(settled, settled)]);
      return result;
    }
    const result = this.tail.then(task, task);
    this.tail = this.barrier = result.then(settled, settled);
    return result;
  }
}

/** A statement that only reads: a plain select, or one after common table expressions that
 *  names no writing keyword anywhere (a literal that does only costs it its place beside
 *  other reads). A select with RETURNING of a write starts with the write's own keyword. */
export function onlyReads(query: string, method: Method): boolean {
  if (method === "run") return false;
  if (/^\s*select\b/i.test(query)) return true;
  return /^\s*with\b/i.test(query) && !/\b(insert|update|delete|replace|create|drop|alter|pragma)\b/i.test(query);
}

interface PreparedInternals {
  client: (query: string, params: unknown[], method: Method) => Promise<{ rows: unknown }>;
  queryWithCache: (query: string, params: unknown[], run: () => Promise<unknown>) => Promise<unknown>;
}

/**
 * Two adjustments to the builder's prepared statements:
 * - a database failure reaches the service with the bridge's own message (the builder would
 *   otherwise replace it with one quoting the statement and every parameter, which then ends
 *   up in views and logs);
 * - a row that comes back with fewer values than the statement selected fails loudly: the
 *   bridge answers rows keyed by column name, so two selected columns of the same name (an
 *   unaliased join) collapse into one and every later value would shift onto the wrong field.
 */
function adjustPreparedStatements(database: Db): Db {
  const session = (database as unknown as { session: { prepareQuery: (...args: unknown[]) => PreparedInternals } })
    .session;
  const prepare = session.prepareQuery.bind(session);
  session.prepareQuery = (...args: unknown[]) => {
    const prepared = prepare(...args);
    const fields = args[1] as unknown[] | undefined;
    const client = prepared.client;
    prepared.queryWithCache = (_query, _params, run) => run();
    if (fields && fields.length > 0) {
      prepared.client = async (query, params, method) => {
        const result = await client(query, params, method);
        const rows = method === "get" ? (result.rows === undefined ? [] : [result.rows]) : (result.rows as unknown[]);
        if (method !== "run") {
          for (const row of rows as unknown[][]) {
            if (row.length !== fields.length) {
              throw new Error(
                `Query answered ${row.length} of ${fields.length} columns: alias columns of equal names (aliasColumns)`,
              );
            }
          }
        }
        return result;
      };
    }
    return prepared;
  };
  return database;
}

function buildDb(run: (query: string, params: unknown[], method: Method) => Promise<{ rows: unknown }>): Db {
  return adjustPreparedStatements(
    drizzle(async (query, params, method) => (await run(query, params, method)) as { rows: unknown[] }, { schema }),
  );
}

export interface QueryLayer {
  /** The page's query handle; every statement waits its turn. */
  db: Db;
  /**
   * Runs `work` inside one transaction: BEGIN IMMEDIATE, then COMMIT, or ROLLBACK when it
   * throws. Statements inside must use the handle `work` is given; the page's other
   * statements wait until the transaction ends (so calling `db` inside would wait forever).
   *
   * Given `outer`, the handle of a transaction already running, the work runs inside it as a
   * SAVEPOINT instead: its failure undoes only its own statements (and still fails the caller),
   * and its statements commit with the outer transaction. So a service that needs a
   * transaction of its own can take part in a larger one. Handed the page's `db`, it opens a
   * transaction of its own.
   */
  transaction<T>(work: (tx: Db) => Promise<T>, outer?: Db): Promise<T>;
  /**
   * The rows of a statement that only reads, whose columns named in `json` hold JSON texts:
   * each such value comes as the value it holds. Issued beside the page's other reads.
   */
  selectJson(query: string, json: string[]): Promise<Record<string, unknown>[]>;
  /**
   * How many statements that may write were issued on the handle so far, a transaction
   * counted as one. Statements keep their order: a read issued while this was n answers a
   * state with every one of those writes and none issued after it.
   */
  writesIssued(): number;
}

interface Level {
  /** Savepoints opened on this handle wait for each other. */
  line: StatementLine;
  depth: number;
}

export function createQueryLayer(conn: SqlConnection): QueryLayer {
  const line = new StatementLine();
  let writes = 0;
  const direct = (query: string, params: unknown[], method: Method) => send(conn, query, params, method);
  const db = buildDb((query, params, method) => {
    const reads = onlyReads(query, method);
    if (!reads) writes++;
    return line.run(() => direct(query, params, method), reads);
  });
  const levels = new WeakMap<Db, Level>();
  const handleAt = (depth: number): Db => {
    const handle = buildDb(direct);
    levels.set(handle, { line: new StatementLine(), depth });
    return handle;
  };

  const run = async <T>(begin: string, end: string, undo: string[], work: (tx: Db) => Promise<T>, depth: number) => {
    await direct(begin, [], "run");
    let result: T;
    try {
      result = await work(handleAt(depth));
    } catch (error) {
      try {
        for (const statement of undo) await direct(statement, [], "run");
      } catch {
        // The failure that ended the transaction is the one worth reporting.
      }
      throw error;
    }
    try {
      await direct(end, [], "run");
    } catch (error) {
      // A commit that failed (a busy database) must not leave the transaction open.
      for (const statement of undo) await direct(statement, [], "run").catch(() => undefined);
      throw error;
    }
    return result;
  };

  return {
    db,
    selectJson: (query, json) =>
      line.run(
        () =>
          conn.select(query, [], json).catch((error: unknown) => {
            throw bridgeFailure(error);
          }),
        true,
      ),
    writesIssued: () => writes,
    transaction<T>(work: (tx: Db) => Promise<T>, outer?: Db): Promise<T> {
      const level = outer ? levels.get(outer) : undefined;
      if (!level) {
        writes++;
        return line.run(() => run("BEGIN IMMEDIATE", "COMMIT", ["ROLLBACK"], work, 1));
      }
      const name = `sp${level.depth}`;
      return level.line.run(() =>
        run(`SAVEPOINT ${name}`, `RELEASE ${name}`, [`ROLLBACK TO ${name}`, `RELEASE ${name}`], work, level.depth + 1),
      );
    },
  };
}

// ---------------------------------------------------------------------------------------------
// Joins

type ColumnsOf<T extends Table> = T["_"]["columns"];
type ValueOf<C> = C extends { _: { data: infer D; notNull: infer N } } ? (N extends true ? D : D | null) : never;

export type AliasedColumns<T extends Table> = {
  [K in keyof ColumnsOf<T>]: SQL.Aliased<ValueOf<ColumnsOf<T>[K]>>;
};

/**
 * A table's columns for a joined select, each under the name `<prefix><column>`, still decoded
 * by its column's own mapping. Joins of tables that share column names (id, created_at, ...)
 * must select through this: the bridge keys a row's values by column name.
 */
export function aliasColumns<T extends Table>(table: T, prefix: string): AliasedColumns<T> {
  const out: Record<string, SQL.Aliased<unknown>> = {};
  for (const [field, column] of Object.entries(getTableColumns(table))) {
    out[field] = sql`${column}`.mapWith(column).as(`${prefix}${column.name}`);
  }
  return out as AliasedColumns<T>;
}
