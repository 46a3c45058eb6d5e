import { tmpdir } from "node:os";
import { join } from "node:path";

// The cold-start benchmark (cold-start.bench.mjs): the real application under a virtual
// display and the page in Debian's Chromium against quenlow-headless. One worker.
export default {
  testDir: ".",
  testMatch: "cold-start.bench.pw.ts",
  timeout: 900_000,
  workers: 1,
  reporter: [["line"]],
  outputDir: join(tmpdir(), "quenlow-cold-start-bench"),
  use: {
    browserName: "chromium",
    viewport: { width: 1280, height: 832 },
    launchOptions: {
      executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
      args: ["--headless", "--no-sandbox", "--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run"],
    },
  },
};
