// Body of mcp-tools.bench.mjs: every read tool through the JSON-RPC dispatcher at 1k, 10k and
// 50k visible memos with two links per memo (100k links at 50k), on real SQLite behind the
// query layer and a bridge stand-in that copies every answer through JSON, as the host's does.
// search_memos runs by name only (no embeddings stored), so the figure leaves out the
// embedder's own time. Figures only; no thresholds.

import { randomUUID } from "node:crypto";
import { it } from "vitest";
import { openTestDatabase } from "../ui/src/db/testing";
import { secretCommands } from "../ui/src/ai/testSupport";
import { saveSlotConfig } from "../ui/src/services/aiSlot.service";
import { dispatchMcpMessage } from "../ui/src/mcp/dispatch";

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function time(runs: number, work: () => Promise<unknown>): Promise<number> {
  const samples: number[] = [];
  for (let i = 0; i < runs; i++) {
    const start = performance.now();
    await work();
    samples.push(performance.now() - start);
  }
  return median(samples);
}

async function call(name: string, args: Record<string, unknown>): Promise<void> {
  const answer = await dispatchMcpMessage({ id: 1, method: "tools/call", params: { name, arguments: args } });
  const result = answer?.result as { isError: boolean; content: { text: string }[] };
  if (result.isError) throw new Error(`${name}: ${result.content[0].text}`);
}

it("read tools", async () => {
  for (const count of (process.env.MCP_BENCH_COUNTS ?? "1000,10000,50000").split(",").map(Number)) {
    const t = await openTestDatabase({
      commands: {
        ...secretCommands({ "aiProvider.openai.apiKey": "sk-bench" }).commands,
        get_data_source_config: () => ({ activePath: "/bench/Notes", knownPaths: [], onboardingCompleted: true }),
      },
    });
    await saveSlotConfig({ slot: "embedder", providerId: "openai", modelId: "text-embedding-3-small" });
    const ids = Array.from({ length: count }, () => randomUUID());
    const tags = Array.from({ length: 20 }, (_, i) => ({ id: randomUUID(), name: `Tag ${i}` }));
    const type = randomUUID();
    const seed = t.sqlite.transaction(() => {
      t.sqlite.prepare("INSERT INTO edge_type (id, name, color_hex) VALUES (?, 'knows', '#111111')").run(type);
      const tag = t.sqlite.prepare("INSERT INTO tag (id, name, color_hex) VALUES (?, ?, '#222222')");
      for (const x of tags) tag.run(x.id, x.name);
      const memo = t.sqlite.prepare("INSERT INTO node (id, name, url, date) VALUES (?, ?, ?, ?)");
      const assign = t.sqlite.prepare("INSERT INTO node_tag (node_id, tag_id) VALUES (?, ?)");
      const link = t.sqlite.prepare("INSERT OR IGNORE INTO edge (id, from_node_id, to_node_id, edge_type_id) VALUES (?, ?, ?, ?)");
      ids.forEach((id, i) => {
        memo.run(id, `Memo ${i}`, i % 3 === 0 ? `https://example.com/${i}` : null, 1_700_000_000 + i * 3600);
        assign.run(id, tags[i % tags.length].id);
        assign.run(id, tags[(i * 7 + 3) % tags.length].id);
      });
      ids.forEach((id, i) => {
        link.run(randomUUID(), id, ids[(i + 1) % count], type);
        link.run(randomUUID(), id, ids[(i * 31 + 17) % count], type);
      });
    });
    seed();

    const figures: Record<string, number> = {
      get_workspace: await time(5, () => call("get_workspace", {})),
      list_tags: await time(5, () => call("list_tags", {})),
      list_link_types: await time(5, () => call("list_link_types", {})),
      search_memos: await time(3, () => call("search_memos", { query: "Memo 4242" })),
      inspect_memo: await time(5, () => call("inspect_memo", { memoId: ids[count >> 1] })),
      list_neighbors: await time(5, () => call("list_neighbors", { memoIds: ids.slice(0, 50) })),
      filter_memos: await time(3, () => call("filter_memos", { allTagIds: [tags[3].id], hasUrl: true, dateFrom: "2023-11-20" })),
    };
    console.log(`${count} memos, ${2 * count} links: ` + Object.entries(figures).map(([k, v]) => `${k} ${v.toFixed(1)} ms`).join(", "));
    await t.close();
  }
});
