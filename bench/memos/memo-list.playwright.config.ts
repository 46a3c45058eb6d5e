import { chromiumBenchConfig } from "../support/chromiumBenchConfig";

// The memo list benchmark (memo-list.bench.mjs): the real interface in Debian's Chromium
// against quenlow-headless.
export default chromiumBenchConfig("memo-list.bench.pw.ts", "quenlow-memo-list-bench");
