// Starts the real host without a window system (quenlow-headless) for one test: its own
// data folders, its own port and token. Pages load the real interface from it.
import { test as base, expect, type Page } from "@playwright/test";
import { mkdtempSync, rmSync, mkdirSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { launchHeadless, type Headless, type IpcAnswer } from "../../ui/test-support/headless";

const ROOT = resolve(__dirname, "../..");

export interface HostOptions {
  identifier?: string;
  /** Runs before the host starts, with the fresh home folder (seed config.json, databases). */
  prepare?: (dirs: { home: string; dataHome: string; appData: string }) => void | Promise<void>;
}

export class Host {
  readonly baseUrl: string;
  readonly token: string;
  readonly stderr: string[];

  constructor(
    private readonly headless: Headless,
    readonly home: string,
    readonly dataHome: string,
    readonly appData: string,
  ) {
    this.baseUrl = headless.base;
    this.token = headless.token;
    this.stderr = headless.stderr;
  }

  /** The host's process id (benchmarks read its memory). */
  get pid(): number | undefined {
    return this.headless.child.pid;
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
  invoke(cmd: string, args: Record<string, unknown> = {}, label = "main"): Promise<IpcAnswer> {
    return this.headless.call(cmd, args, label);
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
   *  is killed (the answer is then null). */
  stop(): Promise<number | null> {
    return this.headless.stop();
  }
}

export async function startHost(options: HostOptions = {}): Promise<Host> {
  const home = mkdtempSync(join(tmpdir(), "quenlow-e2e-"));
  const dataHome = join(home, ".local", "share");
  const identifier = options.identifier ?? "com.quenlow.app.dev";
  const appData = join(dataHome, identifier);
  mkdirSync(dataHome, { recursive: true });
  await options.prepare?.({ home, dataHome, appData });
  const headless = await launchHeadless({ root: ROOT, home, dataHome, identifier });
  return new Host(headless, home, dataHome, appData);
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

/**
 * Waits until the page is still, for a screenshot: no finite animation or transition runs, and
 * no element's scroll position moved since the frame before (a smooth scroll has come to rest).
 */
export async function settled(page: Page): Promise<void> {
  await page.waitForFunction(
    () => {
      const moving = document.getAnimations().some((a) => a.playState === "running" && a.effect?.getComputedTiming().iterations !== Infinity);
      const scrolls = [...document.querySelectorAll("*")]
        .filter((e) => e.scrollHeight > e.clientHeight || e.scrollWidth > e.clientWidth)
        .map((e) => `${e.scrollTop},${e.scrollLeft}`)
        .join(";");
      const w = window as unknown as { __shotScrolls?: string };
      const still = w.__shotScrolls === scrolls;
      w.__shotScrolls = scrolls;
      return !moving && still;
    },
    undefined,
    { polling: "raf" },
  );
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
