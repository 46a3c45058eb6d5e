import { tmpdir } from "node:os";
import { join } from "node:path";

// The image put benchmark (image-put.bench.mjs): the real interface in Debian's Chromium
// against quenlow-headless. One worker, so the figures are not shared with other pages.
// A plain object: this folder has no node_modules from which to import the runner's helpers.
export default {
  testDir: ".",
  testMatch: "image-put.bench.pw.ts",
  timeout: 900_000,
  workers: 1,
  reporter: [["line"]],
  outputDir: join(tmpdir(), "quenlow-image-put-bench"),
  use: {
    browserName: "chromium",
    viewport: { width: 1280, height: 832 },
    launchOptions: {
      executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
      args: ["--headless", "--no-sandbox", "--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run"],
    },
  },
};
