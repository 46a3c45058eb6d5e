import { chromiumBenchConfig } from "../support/chromiumBenchConfig";

// The cold-start benchmark (cold-start.bench.mjs): the real application under a virtual
// display and the page in Debian's Chromium against quenlow-headless.
export default chromiumBenchConfig("cold-start.bench.pw.ts", "quenlow-cold-start-bench");
