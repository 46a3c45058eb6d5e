// Benchmark of hidden memos against the real host (build/quenlow-headless, its SQLite file and
// vault): a bulk hide of 1,000 memos of about 10 KB each (one checkpoint for the lot), one hide
// beside them, the counts, forgetting and the payload upgrade. Run from the repository root
// after a build: node bench/vault/vault-hide.bench.mjs. VAULT_HIDE_SIZES=100,1000 picks the sizes;
// VAULT_HIDE_UPGRADE=0 leaves out the upgrade.
//
// VAULT_HIDE_BEFORE=<git revision> compares: the interface code of that revision and of this
// checkout run in turn (VAULT_HIDE_ROUNDS times, default 2) on the same host binary and
// machine, each printing its figures under its own label.

import { execFileSync, spawnSync } from "node:child_process";
import { cpSync, existsSync, mkdtempSync, rmSync, symlinkSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { runBench } from "../support/vitest-runner.mjs";

const before = process.env.VAULT_HIDE_BEFORE;
if (!before || process.env.VAULT_HIDE_LABEL) {
  await runBench("vault/vault-hide.bench.ts");
} else {
  const root = fileURLToPath(new URL("../../", import.meta.url));
  const old = mkdtempSync(join(tmpdir(), "quenlow-hide-before-"));
  execFileSync("git", ["-C", root, "worktree", "add", "--detach", old, before], { stdio: "ignore" });
  let failed = false;
  try {
    symlinkSync(join(root, "ui", "node_modules"), join(old, "ui", "node_modules"));
    // The same body and runner in both, so only the interface code differs.
    for (const f of ["vault/vault-hide.bench.ts", "vault/vault-hide.bench.mjs", "support/vitest-runner.mjs"]) cpSync(join(root, "bench", f), join(old, "bench", f));
    const binary = process.env.QUENLOW_HEADLESS ?? join(root, "build", "quenlow-headless");
    if (!existsSync(binary)) throw new Error(`${binary} is missing: build it first`);
    const rounds = Number(process.env.VAULT_HIDE_ROUNDS ?? 2);
    for (let round = 1; round <= rounds; round++) {
      for (const [label, dir] of [[`before ${before}`, old], ["after", root]]) {
        const r = spawnSync(process.execPath, [join(dir, "bench", "vault", "vault-hide.bench.mjs")], {
          cwd: dir,
          stdio: "inherit",
          env: { ...process.env, VAULT_HIDE_LABEL: `${label}, round ${round}`, QUENLOW_HEADLESS: binary },
        });
        if (r.status !== 0) failed = true;
      }
    }
  } finally {
    execFileSync("git", ["-C", root, "worktree", "remove", "--force", old], { stdio: "ignore" });
    rmSync(old, { recursive: true, force: true });
  }
  process.exit(failed ? 1 : 0);
}
