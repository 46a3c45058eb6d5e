// The SQL bridge: one connection per page and database, opened by its connection string.

import { invoke } from "../ipc";

export type BindValue = string | number | null;

/** Opens the database of a connection string; answers the name later statements use. */
export function loadDatabase(connection: string): Promise<string> {
  return invoke<string>("plugin:sql|load", { db: connection });
}

export function executeSql(db: string, query: string, values: BindValue[]): Promise<unknown> {
  return invoke("plugin:sql|execute", { db, query, values });
}

/** The rows of a statement; a text in a column named in `json` is a JSON value, and comes as
 *  that value (read with the rest of the answer, not as a text to read again). A text there
 *  that is no JSON value fails the statement. */
export function selectSql(db: string, query: string, values: BindValue[], json?: string[]): Promise<Record<string, unknown>[]> {
  return invoke<Record<string, unknown>[]>("plugin:sql|select", json ? { db, query, values, json } : { db, query, values });
}

/** Closes the page's connections. */
export async function closeDatabases(): Promise<void> {
  await invoke("plugin:sql|close", {});
}
