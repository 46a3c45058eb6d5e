// Body of mcp-tools.bench.mjs. Every figure is the median wall time of a tools/call answered
// over HTTP, the bridge and the page included. search_memos finds by name only (no embeddings
// are stored), so its figure leaves out the embedder's own time. Figures only; no thresholds.
import { test } from "@playwright/test";
import { eachServedSize, LINKS, median, memoId, tagId, timed } from "./mcpBenchSupport";

const SIZES = (process.env.MCP_BENCH_COUNTS ?? "1000,10000,50000").split(",").map(Number);
const RUNS = 7;

test("MCP read tools through the endpoint", async ({ browser }) => {
  console.log(`MCP read tools over HTTP to quenlow-headless and the page in Chromium, median of ${RUNS}, milliseconds`);
  await eachServedSize(browser, SIZES, async (memos, call) => {
    const time = (name: string, args: Record<string, unknown>) => timed(call, name, args, RUNS);
    const ping = median(await Promise.all([0, 1, 2].map(async () => (await call("get_workspace", {})).took)));
    const figures: [string, { ms: number; last: Record<string, unknown> }, (last: Record<string, any>) => string][] = [
      ["get_workspace", await time("get_workspace", {}), () => ""],
      ["list_tags", await time("list_tags", {}), (a) => `${a.tags.length} tags`],
      ["list_link_types", await time("list_link_types", {}), (a) => `${a.linkTypes.length} types`],
      ["search_memos", await time("search_memos", { query: `Memo ${memos >> 1}` }), (a) => `${a.hits.length} hits`],
      ["inspect_memo", await time("inspect_memo", { memoId: memoId(memos >> 1) }), (a) => `${a.memo.links.length} links`],
      ["list_neighbors", await time("list_neighbors", { memoIds: Array.from({ length: 50 }, (_, i) => memoId(i)) }), (a) => `${a.neighbors.length} neighbours`],
      [
        "filter_memos",
        await time("filter_memos", { allTagIds: [tagId(3)], hasUrl: true, dateFrom: "2023-11-20", offset: 10 }),
        (a) => `${a.total} matches`,
      ],
      ["filter_memos (no filter)", await time("filter_memos", { limit: 100 }), (a) => `${a.total} matches`],
      // Again once the page has settled: the first figures include its start-up reads.
      ["list_tags (again, last)", await time("list_tags", {}), (a) => `${a.tags.length} tags`],
    ];
    console.log(`  ${memos} memos, ${LINKS} links (first calls after start, get_workspace: ${ping.toFixed(1)}):`);
    for (const [name, { ms, last }, describe] of figures) {
      const what = describe(last);
      console.log(`    ${name.padEnd(26)} ${ms.toFixed(1).padStart(8)}${what ? `  (${what})` : ""}`);
    }
  });
});
