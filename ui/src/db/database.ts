// The page's database handle. Each page opens the workspace database once when it loads;
// only the Workspace section closes it (before moving the workspace) and opens it again.

import { closeDatabases, loadDatabase } from "../host/sql";
import { getDbConnectionString, makeWorkspaceActive } from "../host/workspace";
import { errorText } from "../ipc";
import { bridgeConnection, createQueryLayer, type Db, type QueryLayer } from "./driver";
import { ServiceException } from "../core/errors";

export type { Db } from "./driver";

export interface DatabaseState {
  available: boolean;
  openError: string | null;
}

let state: DatabaseState = { available: false, openError: null };
let layer: QueryLayer | null = null;
let opening: Promise<DatabaseState> | null = null;
/** The writes issued on handles closed before this one; a closing counts as one more. */
let writesBefore = 0;

/** Whether the opening under way found a workspace named, known before its database is open. */
let naming: Promise<boolean> | null = null;

async function open(): Promise<DatabaseState> {
  let connection: string | null;
  try {
    const asked = getDbConnectionString();
    naming = asked.then(
      (c) => c !== null && c !== undefined,
      () => false,
    );
    connection = await asked;
  } catch (error) {
    return { available: false, openError: errorText(error) };
  }
  if (connection === null || connection === undefined) return { available: false, openError: null };
  try {
    const name = await loadDatabase(connection);
    layer = createQueryLayer(bridgeConnection(typeof name === "string" && name ? name : connection));
    return { available: true, openError: null };
  } catch (error) {
    return { available: false, openError: errorText(error) };
  }
}

/**
 * Opens the workspace database: no workspace gives `available` false with no error; a bridge
 * failure gives its message. Calls while an opening runs share it; an open handle is kept.
 */
export function openDatabase(): Promise<DatabaseState> {
  if (layer) return Promise.resolve(state);
  if (!opening) {
    opening = open().then((next) => {
      state = next;
      opening = null;
      return state;
    });
  }
  return opening;
}

/** Whether a workspace is named, as soon as the host has said so (its database may still be
 *  opening): what the page draws first can be loaded meanwhile. */
export function workspaceNamed(): Promise<boolean> {
  if (layer) return Promise.resolve(true);
  return naming ?? openDatabase().then((s) => s.available);
}

export function databaseState(): DatabaseState {
  return state;
}

/** The query handle of this page; throws when the database is not open. */
export function db(): Db {
  if (!layer) throw new ServiceException("The workspace database is not open");
  return layer.db;
}

/** A read whose columns named in `json` hold JSON texts, each answered as its value (see
 *  QueryLayer.selectJson). */
export function selectJson(query: string, json: string[]): Promise<Record<string, unknown>[]> {
  if (!layer) return Promise.reject(new ServiceException("The workspace database is not open"));
  return layer.selectJson(query, json);
}

/**
 * Runs `work` in one transaction (see QueryLayer.transaction). For services whose partly
 * applied write would lose or duplicate data. A service that writes takes an optional
 * transaction handle `tx` and passes it on here (and uses `handleOf(tx)` for its other
 * statements), so it runs alone in its own transaction or inside a caller's as a savepoint.
 */
export function withTransaction<T>(work: (tx: Db) => Promise<T>, tx?: Db): Promise<T> {
  if (!layer) return Promise.reject(new ServiceException("The workspace database is not open"));
  return layer.transaction(work, tx);
}

/** The transaction handle a caller passed in, else the page's handle. */
export function handleOf(tx?: Db): Db {
  return tx ?? db();
}

/** How many statements that may write this page has issued (see QueryLayer.writesIssued);
 *  opening the database again counts as a write too. */
export function writesIssued(): number {
  return writesBefore + (layer?.writesIssued() ?? 0);
}

export async function closeDatabase(): Promise<void> {
  if (!layer) return;
  writesBefore += layer.writesIssued() + 1;
  layer = null;
  state = { available: false, openError: null };
  try {
    await closeDatabases();
  } catch {
    // Closing is best effort: the handle is forgotten either way.
  }
}

/** Switches to the folder (creating or migrating its database), then reloads the page. A
 *  failure reaches the caller with the page and its connection untouched. */
export async function switchWorkspace(path: string): Promise<void> {
  await makeWorkspaceActive(path);
  try {
    await closeDatabase();
  } catch {
    // The page reloads either way.
  }
  window.location.reload();
}
