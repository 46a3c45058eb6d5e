// Test support: the real host without a window system (build/quenlow-headless) with a fresh
// workspace, and a page bridge that sends every command to it, SQL included. Services then run
// on the host's own SQLite file, vault and image pool. Never imported by the pages.

import { cpSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { launchHeadless } from "../../test-support/headless";
import { closeDatabase, openDatabase } from "../db/database";
import { setBridgeForTests, type PageBridge } from "../ipc";

const ROOT = join(dirname(fileURLToPath(import.meta.url)), "../../..");

export interface TestHost {
  /** The workspace folder (quenlow.db and the image pool live here). */
  workspace: string;
  /** The host's address ("http://127.0.0.1:PORT") and its bridge token. */
  base: string;
  token: string;
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  /** Rows of a select on the workspace database. */
  select<T = Record<string, unknown>>(query: string, values?: unknown[]): Promise<T[]>;
  execute(query: string, values?: unknown[]): Promise<void>;
  /**
   * A crash of the host at the page's `n`th call from now (1 is the next): the process gets
   * SIGKILL before that call reaches it, and that call and every later one fail.
   */
  crashAtCall(n: number): void;
  /** The page's calls so far (the test's own `select` and `execute` do not count). */
  readonly calls: number;
  /** Whether a crash set with `crashAtCall` has happened. */
  readonly crashed: boolean;
  /** Starts the host again on the same home and workspace, after a crash or a stop. */
  restart(): Promise<TestHost>;
  /** Stops the host and deletes its home; with `keepHome`, leaves the home for a later start. */
  stop(keepHome?: boolean): Promise<void>;
  /** The home folder (settings, and the workspace under it). */
  home: string;
}

export const HOST_CRASHED = "the host crashed (test)";

const IDENTIFIER = "com.quenlow.app.dev";
const appDataOf = (home: string) => join(home, ".local", "share", IDENTIFIER);

/** A copy of a stopped host's home (its workspace included), for a start of its own. */
export function copyHome(from: string): string {
  const home = mkdtempSync(join(tmpdir(), "quenlow-vault-"));
  cpSync(from, home, { recursive: true });
  const workspace = join(home, "Notes");
  writeFileSync(join(appDataOf(home), "config.json"), JSON.stringify({ activePath: workspace, knownPaths: [workspace], onboardingCompleted: true }));
  return home;
}

export async function startTestHost(reuseHome?: string): Promise<TestHost> {
  const home = reuseHome ?? mkdtempSync(join(tmpdir(), "quenlow-vault-"));
  const dataHome = join(home, ".local", "share");
  const appData = appDataOf(home);
  const workspace = join(home, "Notes");
  if (!reuseHome) {
    mkdirSync(workspace, { recursive: true });
    mkdirSync(appData, { recursive: true });
    writeFileSync(
      join(appData, "config.json"),
      JSON.stringify({ activePath: workspace, knownPaths: [workspace], onboardingCompleted: true }),
    );
  }
  const headless = await launchHeadless({ root: ROOT, home, dataHome, identifier: IDENTIFIER });
  const { base, token, child } = headless;

  const invoke = async (cmd: string, args: Record<string, unknown> = {}): Promise<unknown> => {
    const answer = await headless.call(cmd, args);
    if ("err" in answer) throw answer.err;
    return answer.ok ?? null;
  };
  // The byte path as the page's bridge takes it: the bytes as the body, the rest in the query.
  const invokeBytes = async (cmd: string, args: Record<string, unknown>, key: string, bytes: Uint8Array): Promise<unknown> => {
    const query = `cmd=${encodeURIComponent(cmd)}&key=${encodeURIComponent(key)}&size=${bytes.byteLength}&args=${encodeURIComponent(JSON.stringify(args))}`;
    const r = await fetch(`${base}/__ipc/invoke-bytes?token=${token}&label=main&${query}`, { method: "POST", body: bytes as Uint8Array<ArrayBuffer> });
    const answer = (await r.json()) as { ok?: unknown; err?: unknown };
    if ("err" in answer) throw answer.err;
    return answer.ok ?? null;
  };
  let calls = 0;
  let crashAt = 0;
  let crashed = false;
  const exited = new Promise((done) => child.once("exit", done));
  const pageCall = async (): Promise<void> => {
    calls += 1;
    if (!crashed && crashAt > 0 && calls >= crashAt) {
      crashed = true;
      child.kill("SIGKILL");
      await exited;
    }
    if (crashed) throw new Error(HOST_CRASHED);
  };
  const bridge: PageBridge = {
    label: "main",
    invoke: async (cmd, args) => (await pageCall(), invoke(cmd, args)),
    invokeBytes: async (cmd, args, key, bytes) => (await pageCall(), invokeBytes(cmd, args, key, bytes)),
    listen: () => 0,
    unlisten: () => undefined,
    emit: async () => null,
    emitTo: async () => null,
  };
  await closeDatabase();
  setBridgeForTests(bridge);
  const state = await openDatabase();
  if (!state.available) throw new Error(`the workspace did not open: ${state.openError}`);
  const conn = (await invoke("get_db_connection_string")) as string;
  const db = (await invoke("plugin:sql|load", { db: conn })) as string;

  return {
    workspace,
    home,
    base,
    token,
    invoke,
    select: async <T>(query: string, values: unknown[] = []) => (await invoke("plugin:sql|select", { db, query, values })) as T[],
    execute: async (query: string, values: unknown[] = []) => {
      await invoke("plugin:sql|execute", { db, query, values });
    },
    crashAtCall(n: number) {
      crashAt = calls + n;
    },
    get calls() {
      return calls;
    },
    get crashed() {
      return crashed;
    },
    async restart() {
      await closeDatabase().catch(() => undefined);
      if (child.exitCode === null && child.signalCode === null) {
        child.kill("SIGTERM");
        await exited;
      }
      return startTestHost(home);
    },
    async stop(keepHome = false) {
      await closeDatabase().catch(() => undefined);
      setBridgeForTests(null);
      if (child.exitCode === null && child.signalCode === null) {
        child.kill("SIGTERM");
        await exited;
      }
      if (!keepHome) rmSync(home, { recursive: true, force: true });
    },
  };
}
