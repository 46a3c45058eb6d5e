// The workspace the MCP benchmarks serve: N memos with tags and 100k links, the server switched
// on at a free port with a fresh token, and the median of a run of samples.
import { randomBytes } from "node:crypto";
import type { Browser, Page } from "@playwright/test";
import { startHost, type Host } from "../../tests/e2e/harness";
import { freePort } from "../../tests/e2e/mcpClient";
import { Sql, workspace } from "../../tests/e2e/memoSeed";
import { seedLinkTypes, seedLinks, seedMemoRows, seedMemoTags, seedTags } from "../support/memoBenchSeed";

export const LINKS = 100_000;
export const TAGS = 20;

export { memoId, tagId, linkTypeId, linkId } from "../support/memoBenchSeed";

/** N memos (a url on every third, a date on every other, two of 20 tags each) and 100k links
 *  over two link types. */
export async function seed(sql: Sql, memos: number): Promise<void> {
  await seedTags(sql, TAGS, "bench tag");
  await seedLinkTypes(sql, [
    ["bench about", "#f97316"],
    ["bench cites", "#10b981"],
  ]);
  await seedMemoRows(sql, memos, {
    name: `'Memo ' || i`,
    note: `'A short note of memo ' || i || '.'`,
    url: `CASE WHEN i % 3 = 0 THEN 'https://example.com/' || i END`,
    date: `CASE WHEN i % 2 = 0 THEN 1700000000 + i * 3600 END`,
    created_at: `unixepoch() - i`,
    updated_at: `unixepoch() - i`,
  });
  await seedMemoTags(sql, TAGS, [
    [1, 0],
    [7, 3],
  ]);
  // Link i goes from memo i mod N to a memo a fixed stride further on per round i / N, so no
  // pair repeats; the few self-links this would make are left out.
  await seedLinks(sql, LINKS, {
    from: `i % ${memos}`,
    to: `(i % ${memos} + 1 + (i / ${memos}) * 37) % ${memos}`,
    type: `(i / ${memos}) % 2`,
    where: `(1 + (i / ${memos}) * 37) % ${memos} <> 0`,
  });
}

export function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

export async function prepare(host: Host, memos: number): Promise<{ port: number; token: string }> {
  const sql = await Sql.open(host);
  await seed(sql, memos);
  const port = await freePort();
  const token = randomBytes(32).toString("base64url");
  for (const [key, value] of [["mcpEnabled", "true"], ["mcpPort", String(port)]])
    await sql.run("INSERT INTO app_setting (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value", [key, value]);
  await sql.run("INSERT INTO ai_slot (slot, provider_id, model_id) VALUES ('embedder', 'openai', 'text-embedding-3-small')");
  for (const [key, value] of [["aiProvider.openai.apiKey", "sk-bench"], ["mcp.accessToken", token]]) {
    const r = await host.invoke("secret_set", { key, value }, "capture");
    if ("err" in r) throw new Error(`secret_set failed: ${JSON.stringify(r.err)}`);
  }
  return { port, token };
}

/** The main page open and its MCP server listening on `port`. */
export async function openServed(browser: Browser, host: Host, port: number): Promise<Page> {
  const page = await browser.newPage();
  await host.open(page, "main");
  for (let i = 0; (await host.invoke("mcp_running", {}, "capture")).ok !== port; i++) {
    if (i > 300) throw new Error("the page did not start the MCP server");
    await new Promise((r) => setTimeout(r, 100));
  }
  return page;
}

export type Caller = (name: string, args: Record<string, unknown>) => Promise<{ took: number; answer: Record<string, any> }>;

/** tools/call over HTTP with the token; a failed call stops the benchmark. */
export function caller(port: number, token: string): Caller {
  let id = 0;
  return async (name, args) => {
    const start = performance.now();
    const res = await fetch(`http://127.0.0.1:${port}/mcp`, {
      method: "POST",
      headers: { "Content-Type": "application/json", Accept: "application/json, text/event-stream", Authorization: `Bearer ${token}` },
      body: JSON.stringify({ jsonrpc: "2.0", id: ++id, method: "tools/call", params: { name, arguments: args } }),
    });
    const answer = await res.json();
    const took = performance.now() - start;
    if (res.status !== 200 || answer.result?.isError) throw new Error(`${name}: ${res.status} ${JSON.stringify(answer).slice(0, 300)}`);
    return { took, answer: answer.result.structuredContent };
  };
}

/** The median of `runs` calls after one warm-up, and the last answer. */
export async function timed(call: Caller, name: string, args: Record<string, unknown> | (() => Record<string, unknown>), runs: number) {
  const argsOf = typeof args === "function" ? args : () => args;
  await call(name, argsOf()); // warm-up
  const samples: number[] = [];
  let last: Record<string, unknown> = {};
  for (let i = 0; i < runs; i++) {
    const { took, answer } = await call(name, argsOf());
    samples.push(took);
    last = answer;
  }
  return { ms: median(samples), last };
}

/** For each size: a fresh host with that many memos, its page serving MCP, and a caller. */
export async function eachServedSize(
  browser: Browser,
  sizes: readonly number[],
  run: (memos: number, call: Caller, host: Host) => Promise<void>,
): Promise<void> {
  for (const memos of sizes) {
    const host = await startHost(workspace);
    try {
      const { port, token } = await prepare(host, memos);
      const page = await openServed(browser, host, port);
      await run(memos, caller(port, token), host);
      await page.close();
    } finally {
      await host.stop();
    }
  }
}
