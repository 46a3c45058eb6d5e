// Body of cold-start.bench.mjs. Figures only; no thresholds. The host writes the steady
// clock's reading of each start-up mark of the main window's page to QUENLOW_STARTUP_MARKS_FILE;
// this process reads the same clock (CLOCK_MONOTONIC) when it starts the program. Each run of
// the application with no workspace alternates with one of a bare web view (webview_floor_bench's
// view, painted on the processor like the main window at start), so the ratio to that floor
// holds under load. The empty and the 20k workspace run back to back in each round, which goes
// first alternating, and the 20k list's figures after the empty workspace's first frame are each
// round's own difference (median and spread), so the machine's load cancels out of them.
// QUENLOW_APP_BEFORE names a second build (an earlier one): its runs alternate with the first's,
// and each figure is printed for both, measured side by side. Each build opens a copy of its own
// of each workspace, and so does the page in Chromium (seeded by quenlow-headless, QUENLOW_HEADLESS
// naming the earlier build's when the builds' schemas differ): a build that adds a migration
// leaves the others' copies unmigrated.
import { test, type Browser } from "@playwright/test";
import { spawn } from "node:child_process";
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { startHost, type HostOptions } from "../../tests/e2e/harness";
import { seedBenchMemos } from "../support/memoBenchSeed";

const ROOT = resolve(__dirname, "../..");
const APP = process.env.QUENLOW_APP ?? join(ROOT, "build", "quenlow");
const APP_BEFORE = process.env.QUENLOW_APP_BEFORE;
const APPS = APP_BEFORE ? [{ name: "before", path: APP_BEFORE }, { name: "this build", path: APP }] : [{ name: "build/quenlow", path: APP }];
const FLOOR = process.env.QUENLOW_FLOOR_VIEW ?? join(ROOT, "build", "bench", "webview_floor_bench");
const RUNS = Number(process.env.QUENLOW_BENCH_RUNS ?? 5);

type Marks = Partial<Record<"firstFrame" | "listHead" | "listWhole" | "navigation", number>>;

const now = () => process.hrtime.bigint();
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

/** Milliseconds from `start` to each mark the file holds, once it holds `until`. */
async function waitForMarks(file: string, start: bigint, until: Exclude<keyof Marks, "navigation">, timeoutMs = 60_000): Promise<Marks> {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (existsSync(file)) {
      try {
        const raw = JSON.parse(readFileSync(file, "utf8")) as Record<string, number>;
        if (raw[until] !== undefined) {
          const marks: Marks = {};
          for (const name of ["firstFrame", "listHead", "listWhole"] as const)
            if (raw[name] !== undefined) marks[name] = Number(BigInt(raw[name]) - start) / 1e6;
          // The page's clock at its first frame dates the start of its navigation.
          if (marks.firstFrame !== undefined && raw.firstFramePageMs !== undefined)
            marks.navigation = marks.firstFrame - raw.firstFramePageMs;
          return marks;
        }
      } catch {
        // Written atomically; a read between the rename and the next poll sees the old file.
      }
    }
    await sleep(5);
  }
  throw new Error(`no ${until} mark within ${timeoutMs} ms`);
}

/** A workspace folder with `memos` memos (and links at 20k), seeded once through the host; with none, an empty one. */
async function seededWorkspace(memos: number, links: number): Promise<string> {
  const root = mkdtempSync(join(tmpdir(), "quenlow-cold-"));
  const folder = join(root, "Workspace");
  mkdirSync(folder, { recursive: true });
  const host = await startHost(configWith(folder));
  try {
    if (memos > 0) await seedBenchMemos(host, memos, links);
  } finally {
    await host.stop();
  }
  return folder;
}

/** The `k`th build's own copy of a seeded workspace folder (beside it); the first build's is the folder itself. */
function copyFor(folder: string | null, k: number): string | null {
  if (folder === null || k === 0) return folder;
  const copy = `${folder}-${k}`;
  cpSync(folder, copy, { recursive: true });
  return copy;
}

function configWith(folder: string | null): HostOptions {
  return {
    prepare: ({ appData }) => {
      if (folder === null) return;
      mkdirSync(appData, { recursive: true });
      writeFileSync(join(appData, "config.json"), JSON.stringify({ activePath: folder, knownPaths: [folder], onboardingCompleted: true }));
    },
  };
}

/** The real application, from its start to the marks; ended after each run. */
async function appRun(app: string, folder: string | null, until: Exclude<keyof Marks, "navigation">): Promise<Marks> {
  const home = mkdtempSync(join(tmpdir(), "quenlow-cold-app-"));
  const identifier = `com.quenlow.bench.cold${process.pid}`;
  const dataHome = join(home, "data");
  const appData = join(dataHome, identifier);
  mkdirSync(appData, { recursive: true });
  mkdirSync(join(home, "runtime"), { recursive: true, mode: 0o700 });
  if (folder !== null)
    writeFileSync(join(appData, "config.json"), JSON.stringify({ activePath: folder, knownPaths: [folder], onboardingCompleted: true }));
  const file = join(home, "marks.json");
  const start = now();
  const child = spawn(app, ["--identifier", identifier], {
    cwd: home,
    env: { ...process.env, HOME: home, XDG_DATA_HOME: dataHome, XDG_RUNTIME_DIR: join(home, "runtime"), QUENLOW_STARTUP_MARKS_FILE: file },
    stdio: "ignore",
  });
  try {
    return await waitForMarks(file, start, until);
  } finally {
    const exited = new Promise((r) => child.once("exit", r));
    child.kill("SIGTERM");
    const timer = setTimeout(() => child.kill("SIGKILL"), 10_000);
    await exited;
    clearTimeout(timer);
    // The web engine's helper processes may still write their data folder as the host ends
    // (for seconds on a loaded machine): a folder still in use is left behind, not a failure.
    try {
      rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 50 });
    } catch {
      setTimeout(() => rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 50 }), 5_000).unref();
    }
  }
}

/** A bare web view with a one-line page: milliseconds from its process start to its first frame. */
async function floorRun(): Promise<number> {
  const start = now();
  const child = spawn(FLOOR, ["--view", "cpu"], { stdio: ["ignore", "pipe", "ignore"] });
  try {
    return await new Promise<number>((done, fail) => {
      let text = "";
      child.stdout!.on("data", (chunk: Buffer) => {
        text += chunk.toString();
        if (text.includes("first-frame ")) done(Number(now() - start) / 1e6);
      });
      child.once("exit", () => fail(new Error("the bare view ended before its first frame")));
    });
  } finally {
    const exited = new Promise((r) => child.once("exit", r));
    child.kill("SIGTERM");
    await exited;
  }
}

/** quenlow-headless started and the page opened in Chromium (already running): the marks from
 *  the host's start, and the page's own first frame from its navigation. */
async function pageRun(browser: Browser, folder: string | null, until: Exclude<keyof Marks, "navigation">): Promise<{ marks: Marks; navigation: number }> {
  const marksFolder = mkdtempSync(join(tmpdir(), "quenlow-cold-page-"));
  const file = join(marksFolder, "marks.json");
  process.env.QUENLOW_STARTUP_MARKS_FILE = file;
  const start = now();
  const host = await startHost(configWith(folder));
  delete process.env.QUENLOW_STARTUP_MARKS_FILE;
  const page = await browser.newPage();
  try {
    await host.open(page, "main");
    const marks = await waitForMarks(file, start, until);
    await page.waitForFunction(() => performance.getEntriesByName("quenlow:firstFrame").length > 0);
    const navigation = await page.evaluate(() => performance.getEntriesByName("quenlow:firstFrame")[0].startTime);
    return { marks, navigation };
  } finally {
    await page.close();
    await host.stop();
    rmSync(marksFolder, { recursive: true, force: true });
  }
}

const f = (v: number | undefined) => (v === undefined || Number.isNaN(v) ? "-" : v.toFixed(0));

/** The median of `values` with their spread. */
const spread = (values: number[]) => `${f(median(values))} (${f(Math.min(...values))}–${f(Math.max(...values))})`;

type Case = { name: string; folder: string | null; until: Exclude<keyof Marks, "navigation"> };

test("cold start figures", async ({ browser }) => {
  console.log(`cold start to the main window's first painted frame, milliseconds, medians of ${RUNS} after one warm-up run`);
  const none: Case = { name: "no workspace", folder: null, until: "firstFrame" };
  const empty: Case = { name: "empty workspace", folder: await seededWorkspace(0, 0), until: "listWhole" };
  const full: Case = { name: "20000 memos, 26000 links", folder: await seededWorkspace(20_000, 26_000), until: "listWhole" };
  const cases = [none, empty, full];
  const pick = (list: Marks[], k: keyof Marks) => (list.every((m) => m[k] !== undefined) ? median(list.map((m) => m[k]!)) : undefined);
  const folderOf = new Map(cases.map((c) => [c, new Map(APPS.map((app, k) => [app.name, copyFor(c.folder, k)]))]));
  const pageFolderOf = new Map(cases.map((c) => [c, copyFor(c.folder, APPS.length)]));
  const runs = new Map(cases.map((c) => [c, new Map<string, Marks[]>(APPS.map((a) => [a.name, []]))]));
  const appCase = async (c: Case, app: (typeof APPS)[number]) => appRun(app.path, folderOf.get(c)!.get(app.name)!, c.until);

  // With no workspace, each run of a build beside one of the bare view.
  for (const app of APPS) await appCase(none, app);
  await floorRun();
  const floor: number[] = [];
  for (let i = 0; i < RUNS; i++) {
    for (const app of APPS) runs.get(none)!.get(app.name)!.push(await appCase(none, app));
    floor.push(await floorRun());
  }
  // The empty and the 20k workspace back to back in each round, which goes first alternating,
  // so the difference of a round meets the machine's load of that moment twice.
  // The warm-up run also does a workspace's first-start work (the seeded vocabulary, a migration).
  for (const app of APPS) for (const c of [empty, full]) await appCase(c, app);
  for (let i = 0; i < RUNS; i++)
    for (const app of APPS)
      for (const c of i % 2 === 0 ? [empty, full] : [full, empty]) runs.get(c)!.get(app.name)!.push(await appCase(c, app));

  const bare = median(floor);
  for (const c of cases) {
    for (const app of APPS) {
      const list = runs.get(c)!.get(app.name)!;
      const first = pick(list, "firstFrame");
      const ratio = first !== undefined && !c.folder ? `, ${(first / bare).toFixed(2)}x the bare view's ${f(bare)}` : "";
      console.log(
        `  real app (${app.name}, Xvfb), ${c.name}: process start to first frame ${f(first)}${ratio} ` +
          `(to the page's navigation ${f(pick(list, "navigation"))}; the page's own path ${f(median(list.map((m) => m.firstFrame! - m.navigation!)))})` +
          (c.folder
            ? `, to the list's first screen ${f(pick(list, "listHead"))}, to the whole list ${f(pick(list, "listWhole"))} ` +
              `(${f(median(list.map((m) => m.listWhole! - m.firstFrame!)))} after its own first frame; ` +
              `from the page's navigation: first frame ${f(median(list.map((m) => m.firstFrame! - m.navigation!)))}, ` +
              `whole list ${f(median(list.map((m) => m.listWhole! - m.navigation!)))})`
            : ""),
      );
    }
    const pageFolder = pageFolderOf.get(c)!;
    await pageRun(browser, pageFolder, c.until);
    const pages: { marks: Marks; navigation: number }[] = [];
    for (let i = 0; i < RUNS; i++) pages.push(await pageRun(browser, pageFolder, c.until));
    const marks = pages.map((p) => p.marks);
    console.log(
      `  page in headless Chromium, ${c.name}: navigation to first frame ${f(median(pages.map((p) => p.navigation)))}; ` +
        `host process start to first frame ${f(pick(marks, "firstFrame"))}` +
        (c.folder ? `, to the list's first screen ${f(pick(marks, "listHead"))}, to the whole list ${f(pick(marks, "listWhole"))}` : ""),
    );
  }
  // Each round's 20k marks less the same round's empty first frame: medians and spreads (min–max).
  for (const app of APPS) {
    const emptyRuns = runs.get(empty)!.get(app.name)!;
    const fullRuns = runs.get(full)!.get(app.name)!;
    const after = (k: "listHead" | "listWhole") => fullRuns.map((m, i) => m[k]! - emptyRuns[i].firstFrame!);
    console.log(
      `  real app (${app.name}), 20000 memos after the empty workspace's first frame of the same round: ` +
        `first screen +${spread(after("listHead"))}, whole list +${spread(after("listWhole"))} (goal: within 300)`,
    );
  }
  for (const c of cases) if (c.folder) rmSync(resolve(c.folder, ".."), { recursive: true, force: true });
});
