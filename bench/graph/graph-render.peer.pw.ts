// The graph benchmark page against its baseline, a general WebGL graph library drawing the same
// generated graph (ui/bench/graph-peer), every memo moving each frame. Figures only; no thresholds.
import { chromium, test, type Browser, type Page } from "@playwright/test";
import { spawnSync } from "node:child_process";
import { createReadStream, existsSync, mkdtempSync, rmSync, statSync } from "node:fs";
import { createServer, type Server } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize, resolve } from "node:path";
import config from "./graph-render.playwright.config";

const SIZES = [1_000, 5_000, 20_000];
const ROUNDS = 2;
const WARM_MS = 1_500;
const MEASURE_MS = 5_000;
const MIN_FRAMES = 20;
const VIEWPORT = { width: 1280, height: 800 };
const uiRoot = resolve(__dirname, "../../ui");

const TYPES: Record<string, string> = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".woff2": "font/woff2" };

function serve(root: string): Promise<{ server: Server; origin: string }> {
  const server = createServer((req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url ?? "/", "http://x").pathname)).replace(/^(\.\.[/\\])+/, "");
    const file = join(root, path);
    if (!file.startsWith(root) || !existsSync(file) || !statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "content-type": TYPES[extname(file)] ?? "application/octet-stream" });
    createReadStream(file).pipe(res);
  });
  return new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () => {
      const address = server.address() as { port: number };
      resolve({ server, origin: `http://127.0.0.1:${address.port}` });
    }),
  );
}

const percentile = (sorted: number[], q: number) => sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * q))] ?? NaN;

/**
 * Installed before a page's scripts: every animation-frame callback is followed by a read-back
 * of one pixel from each WebGL context the page made, and the time of the callbacks of one frame, their GPU work
 * included, is added up. Without it a frame's GPU work may be queued behind the next frames and
 * paid for in a later one, with the display's rate as a floor.
 */
function instrument(): void {
  const w = window as unknown as { __frameCost: Map<number, number>; __gl: WebGLRenderingContext[] };
  w.__frameCost = new Map();
  w.__gl = [];
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (this: HTMLCanvasElement, type: string, ...rest: unknown[]) {
    const context = (getContext as (...a: unknown[]) => unknown).call(this, type, ...rest);
    if (context && (type === "webgl" || type === "webgl2") && !w.__gl.includes(context as WebGLRenderingContext)) {
      w.__gl.push(context as WebGLRenderingContext);
    }
    return context;
  } as typeof getContext;
  const pixel = new Uint8Array(4);
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) =>
    raf((time) => {
      const start = performance.now();
      callback(time);
      // gl.finish() returns at once in Chromium, with the GPU work still queued; reading a pixel
      // back waits for it.
      for (const gl of w.__gl) gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
      w.__frameCost.set(time, (w.__frameCost.get(time) ?? 0) + performance.now() - start);
    });
}

/** Costs of the frames over at least MEASURE_MS and MIN_FRAMES frames, after a warm-up. */
async function frames(page: Page): Promise<number[]> {
  return page.evaluate(
    ({ warm, measure, min }) =>
      new Promise<number[]>((resolve) => {
        const w = window as unknown as { __frameCost: Map<number, number> };
        let begin = -1;
        let warming = 0;
        const started = performance.now();
        // The warm-up lasts a time and a few frames: the first frames compile programs and draw texts.
        const tick = (now: number) => {
          if (now - started < warm || warming++ < 5) return void requestAnimationFrame(tick);
          if (begin < 0) {
            begin = now;
            w.__frameCost.clear();
          }
          if ((now - begin >= measure && w.__frameCost.size > min) || now - begin > 60_000) {
            // The frame now running is not complete.
            return resolve([...w.__frameCost].filter(([time]) => time < now).map(([, cost]) => cost));
          }
          requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
      }),
    { warm: WARM_MS, measure: MEASURE_MS, min: MIN_FRAMES },
  );
}

async function ours(browser: Browser, origin: string, n: number): Promise<number[]> {
  const page = await browser.newPage({ viewport: VIEWPORT });
  await page.addInitScript(instrument);
  try {
    await page.goto(`${origin}/graph-bench/index.html?n=${n}`);
    await page.locator(".graph-bench__stats", { hasText: "visible nodes" }).waitFor({ timeout: 120_000 });
    await page.getByLabel("animate (jitter)").check();
    return await frames(page);
  } finally {
    await page.close();
  }
}

async function peer(browser: Browser, origin: string, n: number): Promise<number[]> {
  const page = await browser.newPage({ viewport: VIEWPORT });
  await page.addInitScript(instrument);
  try {
    await page.goto(`${origin}/bench/graph-peer/index.html?n=${n}`);
    await page.waitForFunction(() => (window as unknown as { __peerReady?: boolean }).__peerReady === true, null, { timeout: 120_000 });
    return await frames(page);
  } finally {
    await page.close();
  }
}

test("graph benchmark page against the peer library", async () => {
  const out = mkdtempSync(join(tmpdir(), "quenlow-graph-peer-"));
  const built = spawnSync("npx", ["vite", "build", "-c", "bench/graph-peer/vite.config.ts"], {
    cwd: uiRoot,
    stdio: "inherit",
    env: { ...process.env, GRAPH_PEER_OUT: out },
  });
  if (built.status !== 0) throw new Error("building the benchmark pages failed");
  const { server, origin } = await serve(out);
  // Frames are not held to the display's rate, so more of them fit in the measured time.
  const { launchOptions } = config.use;
  const browser = await chromium.launch({
    ...launchOptions,
    args: [...launchOptions.args, "--disable-gpu-vsync", "--disable-frame-rate-limit"],
  });
  try {
    console.log(
      `graph benchmark page against the peer library, ${VIEWPORT.width}x${VIEWPORT.height}, every memo moving, Chromium software WebGL; ` +
        "frame time in ms: a frame's animation-frame work with its GPU work finished",
    );
    for (const n of SIZES) {
      const a: number[] = [];
      const b: number[] = [];
      // Alternated, so a change of load falls on both.
      for (let r = 0; r < ROUNDS; r++) {
        a.push(...(await ours(browser, origin, n)));
        b.push(...(await peer(browser, origin, n)));
      }
      a.sort((x, y) => x - y);
      b.sort((x, y) => x - y);
      const mean = (s: number[]) => s.reduce((x, y) => x + y, 0) / s.length;
      const fmt = (s: number[]) =>
        `median ${percentile(s, 0.5).toFixed(1)}, p95 ${percentile(s, 0.95).toFixed(1)}, mean ${mean(s).toFixed(1)} (${s.length} frames)`;
      console.log(`  ${String(n).padStart(6)} memos: ours ${fmt(a)}`);
      console.log(`                 peer ${fmt(b)}`);
      console.log(
        `                 ours/peer: median ${(percentile(a, 0.5) / percentile(b, 0.5)).toFixed(2)}, mean ${(mean(a) / mean(b)).toFixed(2)}`,
      );
    }
  } finally {
    await browser.close();
    server.close();
    rmSync(out, { recursive: true, force: true });
  }
});
