import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromiumLaunch } from "../../ui/playwright.chromium";

// The extractor benchmark (extractors.bench.mjs) in Debian's Chromium, one worker.
export default {
  testDir: ".",
  testMatch: "extractors.bench.pw.ts",
  timeout: 600_000,
  workers: 1,
  reporter: [["line"]],
  outputDir: join(tmpdir(), "quenlow-extractors-bench"),
  use: {
    browserName: "chromium",
    launchOptions: chromiumLaunch(),
  },
};
