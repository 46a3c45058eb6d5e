// Inserts of many rows. The query builder spends about a quarter of a millisecond per row on a
// multi-row insert, which at tens of thousands of rows outweighs SQLite's own work; here the
// rows travel as one bound JSON text per statement instead, and SQLite unpacks them with
// json_each. The statement stays cheap to build and far under SQLite's bound-parameter limit.

import { getTableColumns, sql, type InferInsertModel } from "drizzle-orm";
import type { SQLiteTable } from "drizzle-orm/sqlite-core";
import type { Db } from "./driver";

const ROWS_PER_STATEMENT = 500;

/**
 * Inserts `rows` into `table`. Every row must give the same columns (a column left out of all
 * of them gets its default; values are encoded as the schema's columns encode them).
 * With `ignoreExisting`, rows that hit a uniqueness constraint are skipped.
 */
export async function insertRows<T extends SQLiteTable>(
  handle: Db,
  table: T,
  rows: readonly InferInsertModel<T>[],
  options: { ignoreExisting?: boolean; rowsPerStatement?: number } = {},
): Promise<void> {
  if (rows.length === 0) return;
  const columns = getTableColumns(table);
  const keys = Object.keys(rows[0]).filter((key) => key in columns);
  for (const row of rows)
    for (const key of Object.keys(row))
      if (key in columns && !keys.includes(key)) throw new Error(`insertRows: every row must give the same columns (${key})`);
  const names = sql.raw(keys.map((key) => `"${columns[key].name}"`).join(", "));
  const picks = sql.raw(keys.map((_, i) => `value ->> ${i}`).join(", "));
  const conflict = sql.raw(options.ignoreExisting ? " ON CONFLICT DO NOTHING" : "");
  const step = options.rowsPerStatement ?? ROWS_PER_STATEMENT;
  for (let start = 0; start < rows.length; start += step) {
    const packed = JSON.stringify(
      rows.slice(start, start + step).map((row) =>
        keys.map((key) => {
          const value = (row as Record<string, unknown>)[key];
          return value === undefined || value === null ? null : columns[key].mapToDriverValue(value);
        }),
      ),
    );
    // "WHERE true" keeps SQLite from reading ON CONFLICT as a join constraint of the SELECT.
    await handle.run(sql`INSERT INTO ${table} (${names}) SELECT ${picks} FROM json_each(${packed}) WHERE true${conflict}`);
  }
}
