// Test support: the real host without a window system (build/quenlow-headless) answering the
// file commands, beside the in-memory database of db/testing. Never imported by the pages.

import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { setBridgeForTests } from "../src/ipc";
import type { TestDatabase } from "../src/db/testing";
import { launchHeadless, postJson } from "./headless";

const ROOT = join(dirname(fileURLToPath(import.meta.url)), "../..");

export interface TestHost {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  /** The answers the host's next folder dialogs give, in order. */
  answerDialogs(answers: (string | null)[]): Promise<void>;
  stop(): Promise<void>;
}

export async function startTestHost(): Promise<TestHost> {
  const home = mkdtempSync(join(tmpdir(), "quenlow-import-"));
  const host = await launchHeadless({ root: ROOT, home, dataHome: join(home, "data"), identifier: "com.quenlow.test" });
  return {
    async invoke(cmd, args) {
      const body = await host.call(cmd, args);
      if ("err" in body) throw body.err;
      return body.ok;
    },
    async answerDialogs(answers) {
      await postJson(`${host.base}/__test/dialog?token=${host.token}`, JSON.stringify(answers));
    },
    async stop() {
      await host.stop();
      rmSync(home, { recursive: true, force: true });
    },
  };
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
