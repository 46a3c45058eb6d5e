// Test support: the real host without a window system (build/quenlow-headless) with a fresh
// workspace, and a page bridge that sends every command to it, SQL included. Services then run
// on the host's own SQLite file, vault and image pool. Never imported by the pages.

import { spawn, type ChildProcess } from "node:child_process";
import { cpSync, existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { closeDatabase, openDatabase } from "../db/database";
import { setBridgeForTests, type PageBridge } from "../ipc";

const ROOT = join(dirname(fileURLToPath(import.meta.url)), "../../..");
const BINARY = process.env.QUENLOW_HEADLESS ?? join(ROOT, "build", "quenlow-headless");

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
  if (!existsSync(BINARY)) throw new Error(`${BINARY} is missing: build it first (make build)`);
  const home = reuseHome ?? mkdtempSync(join(tmpdir(), "quenlow-vault-"));
  const dataHome = join(home, ".local", "share");
  const identifier = IDENTIFIER;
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
  const child: ChildProcess = spawn(BINARY, ["--identifier", identifier], {
    cwd: home,
    env: { ...process.env, HOME: home, XDG_DATA_HOME: dataHome },
    stdio: ["ignore", "pipe", "pipe"],
  });
  const stderr: string[] = [];
  child.stderr!.setEncoding("utf8").on("data", (d: string) => stderr.push(d));
  const line = await new Promise<string>((done, fail) => {
    const timer = setTimeout(() => fail(new Error(`quenlow-headless did not start: ${stderr.join("")}`)), 15_000);
    createInterface({ input: child.stdout! }).once("line", (l) => {
      clearTimeout(timer);
      done(l);
    });
    child.once("exit", (code) => fail(new Error(`quenlow-headless exited with ${code}: ${stderr.join("")}`)));
  });
  const m = /^listening (http:\/\/127\.0\.0\.1:\d+) token=([0-9a-f]+)$/.exec(line);
  if (!m) throw new Error(`unexpected first line: ${line}`);
  const [, base, token] = m;

  const invoke = async (cmd: string, args: Record<string, unknown> = {}): Promise<unknown> => {
    const body = JSON.stringify({ label: "main", cmd, args });
    const post = () => fetch(`${base}/__ipc/invoke?token=${token}`, { method: "POST", body });
    // A kept-alive connection the host closed while this thread was busy (building a large body
    // under load) fails while the request is still being written, so the host ran nothing:
    // that one case is sent again on a fresh connection.
    const r = await post().catch((e: unknown) => {
      if ((e as { cause?: { code?: string } })?.cause?.code === "EPIPE") return post();
      throw e;
    });
    const answer = (await r.json()) as { ok?: unknown; err?: unknown };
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
