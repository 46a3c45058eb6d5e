// Runs one Playwright benchmark against this build's quenlow-headless (QUENLOW_HEADLESS, else
// the build folder's) and, when QUENLOW_HEADLESS_BEFORE names another build's, against both in
// turn for `rounds` rounds, so that both see the same load. Exits with the first failure.

import { spawnSync } from "node:child_process";
import { loadavg } from "node:os";
import { fileURLToPath } from "node:url";

export function runAgainstBuilds(configUrl, rounds) {
  const uiRoot = fileURLToPath(new URL("../../ui/", import.meta.url));
  const config = fileURLToPath(configUrl);
  const before = process.env.QUENLOW_HEADLESS_BEFORE;
  const builds = before
    ? [
        ["this build", process.env.QUENLOW_HEADLESS],
        ["before", before],
      ]
    : [["this build", process.env.QUENLOW_HEADLESS]];
  const times = before ? rounds : 1;
  let status = 0;
  for (let round = 1; round <= times; round++)
    for (const [label, binary] of builds) {
      console.log(`-- ${label}${times > 1 ? `, round ${round}` : ""} (load average ${loadavg().map((l) => l.toFixed(1)).join(" ")})`);
      // The benchmark's files live outside the interface's folder: they find its packages
      // through NODE_PATH.
      const env = { ...process.env, NODE_PATH: fileURLToPath(new URL("../../ui/node_modules", import.meta.url)) };
      if (binary) env.QUENLOW_HEADLESS = binary;
      else delete env.QUENLOW_HEADLESS;
      const run = spawnSync("npx", ["playwright", "test", "-c", config], { cwd: uiRoot, stdio: "inherit", env });
      status ||= run.status ?? 1;
    }
  process.exit(status);
}
