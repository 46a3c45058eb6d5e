// Benchmark of the Drafts page in the real interface with 200 and 2,000 queue items: opening
// the page until its first card is painted, a quick approve and a quick discard until the card
// leaves (at the top and at the end of the list), and at 200 items expanding a draft into its
// graph and its list review. Needs the built host (quenlow-headless; QUENLOW_HEADLESS points
// elsewhere) and Chromium. With QUENLOW_HEADLESS_BEFORE set to another build's
// quenlow-headless, the two builds run alternately (two rounds each) so that both see the same
// load. Run from the repository root: node bench/drafts/drafts-page.bench.mjs. Prints figures only.

import { runAgainstBuilds } from "../support/builds.mjs";

runAgainstBuilds(new URL("./drafts-page.playwright.config.ts", import.meta.url), 2);
