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

export function selectSql(db: string, query: string, values: BindValue[]): Promise<Record<string, unknown>[]> {
  return invoke<Record<string, unknown>[]>("plugin:sql|select", { db, query, values });
}

/** Closes the page's connections. */
export async function closeDatabases(): Promise<void> {
  await invoke("plugin:sql|close", {});
}
