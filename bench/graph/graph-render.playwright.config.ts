import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromiumLaunch } from "../../ui/playwright.chromium";

// The graph and map render benchmark (graph-render.bench.mjs): the real interface in Debian's
// Chromium against quenlow-headless, and the graph benchmark page against its peer library,
// WebGL through the software renderer. One worker, so the figures are not shared with other pages.
export default {
  testDir: ".",
  testMatch: ["graph-render.bench.pw.ts", "graph-render.peer.pw.ts"],
  timeout: 1_800_000,
  workers: 1,
  reporter: [["line"]],
  outputDir: join(tmpdir(), "quenlow-graph-render-bench"),
  use: {
    browserName: "chromium",
    viewport: { width: 1280, height: 832 },
    launchOptions: chromiumLaunch({ webgl: true }),
  },
};
