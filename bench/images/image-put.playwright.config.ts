import { chromiumBenchConfig } from "../support/chromiumBenchConfig";

// The image put benchmark (image-put.bench.mjs): the real interface in Debian's Chromium
// against quenlow-headless.
export default chromiumBenchConfig("image-put.bench.pw.ts", "quenlow-image-put-bench");
