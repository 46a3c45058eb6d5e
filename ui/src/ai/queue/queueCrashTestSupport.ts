// Test support for the queue's crash tests: the main window's page on a real workspace file,
// and a seam that kills it at a chosen SQL call. After the kill the bridge answers nothing and
// the connection is closed without a commit, as the host does when the page's process is gone.

import Database from "better-sqlite3";
import { copyFileSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { closeDatabase, openDatabase } from "../../db/database";
import { fakeBridge, migrationFiles, type FakeBridge, type Sqlite } from "../../db/testing";
import { setBridgeForTests } from "../../ipc";
import { loadPersistedQueue, resetQueueForTests } from "./queue";

const NOTIFY = {
  send_app_notification: () => null,
  "plugin:notification|is_permission_granted": () => false,
  "plugin:notification|request_permission": () => "denied",
};

/** Fresh migrated workspace files, each a copy of one made once (with `seed` run on it). */
export function workspaceFiles(prefix: string, seed = ""): () => string {
  const folder = mkdtempSync(join(tmpdir(), prefix));
  let template: string | null = null;
  let files = 0;
  return () => {
    if (!template) {
      template = join(folder, "template.db");
      const setup = new Database(template);
      for (const m of migrationFiles()) setup.exec(m.sql);
      if (seed) setup.exec(seed);
      setup.close();
    }
    const file = join(folder, `w${++files}.db`);
    copyFileSync(template, file);
    return file;
  };
}

let sqlite: Sqlite | null = null;

/** Opens the page on `file` and loads the stored queue. */
export async function openPage(file: string): Promise<FakeBridge> {
  await resetQueueForTests();
  await closeDatabase();
  sqlite = new Database(file);
  sqlite.pragma("foreign_keys = ON");
  // No flush to the disk: a killed page, not a lost machine, is what is tested.
  sqlite.pragma("synchronous = OFF");
  const bridge = fakeBridge(sqlite, { commands: NOTIFY });
  setBridgeForTests(bridge);
  await openDatabase();
  await loadPersistedQueue();
  return bridge;
}

/** Closes the page; what was not committed is gone, as after a kill. */
export async function closePage(): Promise<void> {
  await resetQueueForTests();
  await closeDatabase();
  setBridgeForTests(null);
  sqlite?.close();
  sqlite = null;
}

/**
 * Counts the page's SQL calls from now on; from call `at` on the page is gone. `ranFirst`:
 * call `at` itself reached the database.
 */
export function killAt(bridge: FakeBridge, at: number, ranFirst: boolean) {
  const state = { dead: false, calls: [] as string[], statements: () => state.calls.length };
  const invoke = bridge.invoke.bind(bridge);
  bridge.invoke = async (cmd, args) => {
    if (state.dead) throw "page closed";
    if (cmd === "plugin:sql|execute" || cmd === "plugin:sql|select") {
      state.calls.push(String(args?.query ?? ""));
      if (state.calls.length === at) {
        state.dead = true;
        if (ranFirst) await invoke(cmd, args);
        throw "page closed";
      }
    }
    return invoke(cmd, args);
  };
  return state;
}
