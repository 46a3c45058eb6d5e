import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromiumLaunch } from "../../ui/playwright.chromium";

/** A benchmark's runner settings: the real interface in Debian's Chromium, one worker, so the
 *  figures are not shared with other pages. A plain object: this folder has no node_modules
 *  from which to import the runner's helpers. */
export function chromiumBenchConfig(testMatch: string, outputName: string) {
  return {
    testDir: ".",
    testMatch,
    timeout: 900_000,
    workers: 1,
    reporter: [["line"]],
    outputDir: join(tmpdir(), outputName),
    use: {
      browserName: "chromium",
      viewport: { width: 1280, height: 832 },
      launchOptions: chromiumLaunch(),
    },
  };
}
