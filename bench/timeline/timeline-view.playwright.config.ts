import { chromiumBenchConfig } from "../support/chromiumBenchConfig";

// The timeline benchmark (timeline-view.bench.mjs): the real interface in Debian's Chromium
// against quenlow-headless.
export default chromiumBenchConfig("timeline-view.bench.pw.ts", "quenlow-timeline-bench");
