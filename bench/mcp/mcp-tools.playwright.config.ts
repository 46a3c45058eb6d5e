import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromiumLaunch } from "../../ui/playwright.chromium";

// The MCP benchmarks (mcp-tools.bench.mjs, mcp-write.bench.mjs): the real endpoint of quenlow-headless,
// answered by the main page in Debian's Chromium. One worker, so the figures are not shared.
// A plain object: this folder has no node_modules from which to import the runner's helpers.
export default {
  testDir: ".",
  testMatch: "mcp-*.bench.pw.ts",
  timeout: 1_800_000,
  workers: 1,
  reporter: [["line"]],
  outputDir: join(tmpdir(), "quenlow-mcp-tools-bench"),
  use: {
    browserName: "chromium",
    launchOptions: chromiumLaunch(),
  },
};
