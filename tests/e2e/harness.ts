// Starts the real host without a window system (quenlow-headless) for one test: its own
// data folders, its own port and token. Pages load the real interface from it.
import { test as base, expect, type Page } from "@playwright/test";
import { spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync, rmSync, mkdirSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { createInterface } from "node:readline";

const ROOT = resolve(__dirname, "../..");
const BINARY = process.env.QUENLOW_HEADLESS ?? join(ROOT, "build", "quenlow-headless");

export interface HostOptions {
  identifier?: string;
  /** Runs before the host starts, with the fresh home folder (seed config.json, databases). */
  prepare?: (dirs: { home: string; dataHome: string; appData: string }) => void | Promise<void>;
}

export class Host {
  constructor(
    readonly baseUrl: string,
    readonly token: string,
    readonly home: string,
    readonly dataHome: string,
    readonly appData: string,
    private readonly child: ChildProcess,
    readonly stderr: string[],
  ) {}

  /** The host's process id (benchmarks read its memory). */
  get pid(): number | undefined {
    return this.child.pid;
  }

  pageUrl(label = "main", path = "/index.html"): string {
    return `${this.baseUrl}${path}?label=${encodeURIComponent(label)}&token=${this.token}`;
  }

  /** Opens a page once the host has its window (the capture panel's is built after the main
   * window's first frame, or a moment after start-up), and waits until its event stream is
   * connected: an event the host sends before either would never reach it. */
  async open(page: Page, label = "main", path = "/index.html"): Promise<void> {
    for (let tries = 0; ; tries++) {
      const log = await this.log();
      if (log.some((e) => e.call === "window.create" && e.label === label)) break;
      if (tries >= 200) throw new Error(`the host built no window "${label}"`);
      await new Promise((r) => setTimeout(r, 50));
    }
    await page.goto(this.pageUrl(label, path));
    await page.waitForFunction(() => (window as unknown as { __QUENLOW_TRANSPORT__?: { eventsOpen?: boolean } }).__QUENLOW_TRANSPORT__?.eventsOpen === true);
  }

  /** Calls a command as the page of `label` would; resolves to {ok} or {err}. */
  async invoke(cmd: string, args: Record<string, unknown> = {}, label = "main"): Promise<{ ok?: unknown; err?: unknown }> {
    const r = await fetch(`${this.baseUrl}/__ipc/invoke?token=${this.token}`, {
      method: "POST",
      body: JSON.stringify({ label, cmd, args }),
    });
    return (await r.json()) as { ok?: unknown; err?: unknown };
  }

  async log(): Promise<Array<Record<string, unknown>>> {
    const r = await fetch(`${this.baseUrl}/__test/log?token=${this.token}`);
    return (await r.json()) as Array<Record<string, unknown>>;
  }

  async post(route: string, body: unknown): Promise<unknown> {
    const r = await fetch(`${this.baseUrl}/__test/${route}?token=${this.token}`, {
      method: "POST",
      body: JSON.stringify(body),
    });
    return r.json();
  }

  /** Ends the host with SIGTERM and answers its exit code; one that has not ended after 20 s
   *  is killed (the answer is then null) and reported on the console. */
  async stop(): Promise<number | null> {
    if (this.child.exitCode !== null || this.child.signalCode !== null) return this.child.exitCode;
    const exited = new Promise<number | null>((done) => this.child.once("exit", (code) => done(code)));
    this.child.kill("SIGTERM");
    const timer = setTimeout(() => {
      console.warn(`quenlow-headless did not end within 20 s of SIGTERM; killed. Its last output: ${this.stderr.join("").slice(-2000)}`);
      this.child.kill("SIGKILL");
    }, 20_000);
    try {
      return await exited;
    } finally {
      clearTimeout(timer);
    }
  }
}

export async function startHost(options: HostOptions = {}): Promise<Host> {
  const home = mkdtempSync(join(tmpdir(), "quenlow-e2e-"));
  const dataHome = join(home, ".local", "share");
  const identifier = options.identifier ?? "com.quenlow.app.dev";
  const appData = join(dataHome, identifier);
  mkdirSync(dataHome, { recursive: true });
  await options.prepare?.({ home, dataHome, appData });
  // The host runs in its own home folder, so nothing it might make in its working folder
  // lands in the repository (and a test can look for it there).
  const child = spawn(BINARY, ["--identifier", identifier], {
    cwd: home,
    env: { ...process.env, HOME: home, XDG_DATA_HOME: dataHome },
    stdio: ["ignore", "pipe", "pipe"],
  });
  const stderr: string[] = [];
  child.stderr!.setEncoding("utf8").on("data", (d: string) => stderr.push(d));
  const line = await new Promise<string>((done, fail) => {
    const rl = createInterface({ input: child.stdout! });
    const timer = setTimeout(() => fail(new Error(`quenlow-headless did not start: ${stderr.join("")}`)), 15_000);
    rl.once("line", (l) => {
      clearTimeout(timer);
      done(l);
    });
    child.once("exit", (code) => fail(new Error(`quenlow-headless exited with ${code}: ${stderr.join("")}`)));
  });
  const m = /^listening (http:\/\/127\.0\.0\.1:\d+) token=([0-9a-f]+)$/.exec(line);
  if (!m) throw new Error(`unexpected first line: ${line}`);
  return new Host(m[1], m[2], home, dataHome, appData, child, stderr);
}

/** Host options with a workspace folder "<home>/<name>" named active in config.json. */
export function withReadyWorkspace({ name = "Notes", onboardingCompleted = true } = {}): HostOptions {
  return {
    prepare: ({ home, appData }) => {
      const folder = join(home, name);
      mkdirSync(folder, { recursive: true });
      mkdirSync(appData, { recursive: true });
      writeFileSync(
        join(appData, "config.json"),
        JSON.stringify({ activePath: folder, knownPaths: [folder], onboardingCompleted }, null, 2),
      );
    },
  };
}

/** Runs SQL on the active workspace as the capture page would: a select answers its rows. */
export async function hostSql(host: Host, query: string, values: unknown[] = []): Promise<unknown> {
  const conn = (await host.invoke("get_db_connection_string", {}, "capture")).ok as string;
  const name = (await host.invoke("plugin:sql|load", { db: conn }, "capture")).ok as string;
  const select = /^\s*select/i.test(query);
  const r = await host.invoke(select ? "plugin:sql|select" : "plugin:sql|execute", { db: name, query, values }, "capture");
  if (r.err !== undefined) throw new Error(`SQL failed: ${JSON.stringify(r.err)}`);
  return r.ok;
}

type Fixtures = { host: Host; hostOptions: HostOptions };

/** `host` is a fresh quenlow-headless for each test; override `hostOptions` with test.use(). */
export const test = base.extend<Fixtures>({
  hostOptions: [{}, { option: true }],
  host: async ({ hostOptions }, use) => {
    const host = await startHost(hostOptions);
    await use(host);
    await host.stop();
    rmSync(host.home, { recursive: true, force: true });
  },
});

export { expect };
