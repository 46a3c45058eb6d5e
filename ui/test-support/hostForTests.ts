// Test support: the real host without a window system (build/quenlow-headless) answering the
// file commands, beside the in-memory database of db/testing. Never imported by the pages.

import { spawn, type ChildProcess } from "node:child_process";
import { request } from "node:http";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { setBridgeForTests } from "../src/ipc";
import type { TestDatabase } from "../src/db/testing";

const BINARY =
  process.env.QUENLOW_HEADLESS ?? join(dirname(fileURLToPath(import.meta.url)), "../../build/quenlow-headless");

export interface TestHost {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  /** The answers the host's next folder dialogs give, in order. */
  answerDialogs(answers: (string | null)[]): Promise<void>;
  stop(): Promise<void>;
}

export async function startTestHost(): Promise<TestHost> {
  const home = mkdtempSync(join(tmpdir(), "quenlow-import-"));
  const child: ChildProcess = spawn(BINARY, ["--identifier", "com.quenlow.test"], {
    cwd: home,
    env: { ...process.env, HOME: home, XDG_DATA_HOME: join(home, "data") },
    stdio: ["ignore", "pipe", "pipe"],
  });
  const line = await new Promise<string>((done, fail) => {
    const timer = setTimeout(() => fail(new Error("quenlow-headless did not start")), 15_000);
    createInterface({ input: child.stdout! }).once("line", (l) => {
      clearTimeout(timer);
      done(l);
    });
    child.once("error", fail);
  });
  const m = /^listening (http:\/\/127\.0\.0\.1:\d+) token=([0-9a-f]+)$/.exec(line);
  if (!m) throw new Error(`unexpected first line: ${line}`);
  const [, base, token] = m;
  return {
    async invoke(cmd, args) {
      const body = (await post(`${base}/__ipc/invoke?token=${token}`, JSON.stringify({ label: "main", cmd, args }))) as {
        ok?: unknown;
        err?: unknown;
      };
      if ("err" in body) throw body.err;
      return body.ok;
    },
    async answerDialogs(answers) {
      await post(`${base}/__test/dialog?token=${token}`, JSON.stringify(answers));
    },
    async stop() {
      const exited = new Promise<void>((done) => child.once("exit", () => done()));
      child.kill("SIGTERM");
      await exited;
      rmSync(home, { recursive: true, force: true });
    },
  };
}

// Node's own HTTP client: a DOM test environment replaces fetch with one that applies page rules.
function post(url: string, body: string): Promise<unknown> {
  return new Promise((done, fail) => {
    const req = request(url, { method: "POST" }, (res) => {
      let text = "";
      res.setEncoding("utf8");
      res.on("data", (d: string) => (text += d));
      res.on("end", () => {
        try {
          done(JSON.parse(text));
        } catch (error) {
          fail(error);
        }
      });
    });
    req.on("error", fail);
    req.end(body);
  });
}

/** The test database's bridge, with the file commands (and `answers` for dialogs) sent elsewhere. */
export function routeFileCommands(t: TestDatabase, host: TestHost, dialogs: (string | null)[] = []): void {
  const sql = t.bridge;
  setBridgeForTests({
    ...sql,
    async invoke(cmd, args = {}) {
      if (cmd.startsWith("file_") || cmd === "markdown_scan_vault") return host.invoke(cmd, args);
      if (cmd === "plugin:dialog|open") return dialogs.shift() ?? null;
      return sql.invoke(cmd, args);
    },
  });
}
