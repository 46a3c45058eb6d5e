// Test support: the one launcher of the real host without a window system
// (build/quenlow-headless) for the unit and end-to-end tests. It starts the host in a home
// folder of the caller's (so nothing it makes lands in the repository), waits for the line that
// names its address and token, and posts commands to it as a page would. Plain Node: the callers
// load it from both sides of the repository (no import.meta here, so either loader takes it).

import { spawn, type ChildProcess } from "node:child_process";
import { request } from "node:http";
import { join } from "node:path";
import { createInterface } from "node:readline";

export interface LaunchOptions {
  /** The repository's root; the host is `build/quenlow-headless` under it unless
   *  QUENLOW_HEADLESS names another. */
  root: string;
  home: string;
  dataHome: string;
  identifier: string;
}

export interface IpcAnswer {
  ok?: unknown;
  err?: unknown;
}

export interface Headless {
  /** "http://127.0.0.1:PORT" */
  base: string;
  token: string;
  child: ChildProcess;
  /** What the host wrote to its error output so far. */
  stderr: string[];
  /** Posts one command as the page of `label` would and answers {ok} or {err}. */
  call(cmd: string, args?: Record<string, unknown>, label?: string): Promise<IpcAnswer>;
  /** Ends the host with SIGTERM and answers its exit code; one that has not ended after 20 s
   *  is killed (the answer is then null) and reported on the console. */
  stop(): Promise<number | null>;
}

export function headlessBinary(root: string): string {
  return process.env.QUENLOW_HEADLESS ?? join(root, "build", "quenlow-headless");
}

export async function launchHeadless({ root, home, dataHome, identifier }: LaunchOptions): Promise<Headless> {
  const binary = headlessBinary(root);
  const child = spawn(binary, ["--identifier", identifier], {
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
    child.once("error", (error) => fail(new Error(`${binary} could not start (build it first: make build): ${error.message}`)));
    child.once("exit", (code) => fail(new Error(`quenlow-headless exited with ${code}: ${stderr.join("")}`)));
  });
  const m = /^listening (http:\/\/127\.0\.0\.1:\d+) token=([0-9a-f]+)$/.exec(line);
  if (!m) throw new Error(`unexpected first line: ${line}`);
  const [, base, token] = m;

  const call = async (cmd: string, args: Record<string, unknown> = {}, label = "main"): Promise<IpcAnswer> => {
    const body = JSON.stringify({ label, cmd, args });
    const url = `${base}/__ipc/invoke?token=${token}`;
    // A kept-alive connection the host closed while this thread was busy (building a large body
    // under load) fails while the request is still being written, so the host ran nothing:
    // that one case is sent again on a fresh connection.
    return (await postJson(url, body).catch((e: unknown) => {
      if (isBrokenPipe(e)) return postJson(url, body);
      throw e;
    })) as IpcAnswer;
  };

  const stop = async (): Promise<number | null> => {
    if (child.exitCode !== null || child.signalCode !== null) return child.exitCode;
    const exited = new Promise<number | null>((done) => child.once("exit", (code) => done(code)));
    child.kill("SIGTERM");
    const timer = setTimeout(() => {
      console.warn(`quenlow-headless did not end within 20 s of SIGTERM; killed. Its last output: ${stderr.join("").slice(-2000)}`);
      child.kill("SIGKILL");
    }, 20_000);
    try {
      return await exited;
    } finally {
      clearTimeout(timer);
    }
  };

  return { base, token, child, stderr, call, stop };
}

function isBrokenPipe(e: unknown): boolean {
  const error = e as { code?: string; cause?: { code?: string } } | null;
  return error?.code === "EPIPE" || error?.cause?.code === "EPIPE";
}

/** Node's own HTTP client: a DOM test environment replaces fetch with one that applies page
 *  rules. */
export function postJson(url: string, body: string | Uint8Array): Promise<unknown> {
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
