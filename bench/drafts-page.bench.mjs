// Benchmark of the Drafts page in the real interface with 200 and 2,000 queue items: opening
// the page until its first card is painted, a quick approve and a quick discard until the card
// leaves (at the top and at the end of the list), and at 200 items expanding a draft into its
// graph and its list review. Needs the built host (quenlow-headless; QUENLOW_HEADLESS points
// elsewhere) and Chromium. With QUENLOW_HEADLESS_BEFORE set to another build's
// quenlow-headless, the two builds run alternately (two rounds each) so that both see the same
// load. Run from the repository root: node bench/drafts-page.bench.mjs. Prints figures only.

import { spawnSync } from "node:child_process";
import { loadavg } from "node:os";
import { fileURLToPath } from "node:url";

const uiRoot = fileURLToPath(new URL("../ui/", import.meta.url));
const config = fileURLToPath(new URL("./drafts-page.playwright.config.ts", import.meta.url));
const before = process.env.QUENLOW_HEADLESS_BEFORE;
const builds = before
  ? [
      ["this build", process.env.QUENLOW_HEADLESS],
      ["before", before],
    ]
  : [["this build", process.env.QUENLOW_HEADLESS]];
const rounds = before ? 2 : 1;
let status = 0;
for (let round = 1; round <= rounds; round++)
  for (const [label, binary] of builds) {
    console.log(`-- ${label}${rounds > 1 ? `, round ${round}` : ""} (load average ${loadavg().map((l) => l.toFixed(1)).join(" ")})`);
    // The benchmark's files live outside the interface's folder: they find its packages
    // through NODE_PATH.
    const env = { ...process.env, NODE_PATH: fileURLToPath(new URL("../ui/node_modules", import.meta.url)) };
    if (binary) env.QUENLOW_HEADLESS = binary;
    else delete env.QUENLOW_HEADLESS;
    const run = spawnSync("npx", ["playwright", "test", "-c", config], { cwd: uiRoot, stdio: "inherit", env });
    status ||= run.status ?? 1;
  }
process.exit(status);
