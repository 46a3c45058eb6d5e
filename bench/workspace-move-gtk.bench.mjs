// A workspace move of about 600 MB of pictures (covers, a hidden memo's sealed ones) in the real
// desktop app under a display of its own: how long the copy takes and how the main thread
// answers meanwhile, beside the same calls with the app idle. The checks of the move (the old
// folder kept until the new one is whole, every picture readable after it) run as well.
// Figures only; the test suite runs the same script at 40 MB.
import { spawnSync } from "node:child_process";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const megabytes = process.env.MOVE_MB ?? "600";
const run = spawnSync(
  "sh",
  [join(root, "tests/with_desktop.sh"), "/usr/bin/python3", join(root, "tests/webkit/workspace_move_gtk.py"), join(root, "build"), megabytes],
  { cwd: root, encoding: "utf8", timeout: 1_800_000 },
);
for (const line of (run.stdout ?? "").split("\n")) if (line.startsWith("     ") || line.startsWith("FAIL")) console.log(line.trim());
if (run.status !== 0) console.log(`the move's checks failed (exit ${run.status})`);
