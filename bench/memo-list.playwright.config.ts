import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromiumLaunch } from "../ui/playwright.chromium";

// The memo list benchmark (memo-list.bench.mjs): the real interface in Debian's Chromium
// against quenlow-headless. One worker, so the figures are not shared with other pages.
// A plain object: this folder has no node_modules from which to import the runner's helpers.
export default {
  testDir: ".",
  testMatch: "memo-list.bench.pw.ts",
  timeout: 900_000,
  workers: 1,
  reporter: [["line"]],
  outputDir: join(tmpdir(), "quenlow-memo-list-bench"),
  use: {
    browserName: "chromium",
    viewport: { width: 1280, height: 832 },
    launchOptions: chromiumLaunch(),
  },
};
