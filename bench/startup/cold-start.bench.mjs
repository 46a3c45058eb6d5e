// Benchmark of the cold start: process start to the first painted frame of the main window
// (the mark its page reports to the host), with no workspace and with a workspace of 20,000
// memos and 26,000 links; for the real application (build/quenlow) on a virtual display of
// its own, and for the page in headless Chromium against quenlow-headless. Goal: under 500 ms.
// Needs the built application, quenlow-headless, Chromium, Xvfb and dbus. Run from the
// repository root: node bench/startup/cold-start.bench.mjs. Prints figures only.

import { spawnSync } from "node:child_process";
import { fileURLToPath } from "node:url";

const uiRoot = fileURLToPath(new URL("../../ui/", import.meta.url));
const config = fileURLToPath(new URL("./cold-start.playwright.config.ts", import.meta.url));
// The benchmark's files live outside the interface's folder: they find its packages through
// NODE_PATH.
const env = { ...process.env, NODE_PATH: fileURLToPath(new URL("../../ui/node_modules", import.meta.url)) };
// A display and a session bus of the benchmark's own, so the application meets no other.
const run = spawnSync(
  "xvfb-run",
  ["-a", "-s", "-screen 0 1280x900x24", "dbus-run-session", "--", "npx", "playwright", "test", "-c", config],
  { cwd: uiRoot, stdio: "inherit", env },
);
process.exit(run.status ?? 1);
