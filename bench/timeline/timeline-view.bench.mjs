// Benchmark of the timeline view at 20,000 dated memos in the real interface: the first card
// painted after the view is chosen, the frames while scrolling, and a jump from the scrubber
// (its time to land on the year's top and its frames). Needs the built host
// (quenlow-headless; QUENLOW_HEADLESS points elsewhere) and Chromium. With
// QUENLOW_HEADLESS_BEFORE set to another build's quenlow-headless, the two builds run
// alternately (three rounds each) so that both see the same load. Run from the repository
// root: node bench/timeline/timeline-view.bench.mjs. Prints figures only.

import { runAgainstBuilds } from "../support/builds.mjs";

runAgainstBuilds(new URL("./timeline-view.playwright.config.ts", import.meta.url), 3);
