import { tmpdir } from "node:os";
import { join } from "node:path";
import memoList from "../memos/memo-list.playwright.config";

// The Drafts page benchmark (drafts-page.bench.mjs): the memo list benchmark's Chromium and
// single worker, with its own body and output folder.
export default {
  ...memoList,
  testMatch: "drafts-page.bench.pw.ts",
  outputDir: join(tmpdir(), "quenlow-drafts-page-bench"),
};
