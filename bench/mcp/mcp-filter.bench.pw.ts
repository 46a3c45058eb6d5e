// Body of mcp-filter.bench.mjs. The page is watched from outside: its transport's event stream
// and its command calls (fetch) are wrapped before the page loads, so the product runs as it
// is. Times on both sides are wall-clock milliseconds, the page's corrected by the offset
// measured between the two clocks. Figures only; no thresholds.
import { test, type Page } from "@playwright/test";
import { startHost } from "../../tests/e2e/harness";
import { workspace } from "../../tests/e2e/memoSeed";
import { median, prepare, tagId } from "./mcpBenchSupport";

const SIZES = (process.env.MCP_BENCH_COUNTS ?? "10000").split(",").map(Number);
const RUNS = Number(process.env.MCP_BENCH_RUNS ?? 41);

interface Trace {
  events: [string, number, number][]; // request id, event received, listener called
  calls: { cmd: string; rid: string | null; start: number; end: number }[];
}

function watchTransport() {
  const now = () => performance.timeOrigin + performance.now();
  const trace = { events: [] as [string, number, number][], calls: [] as { cmd: string; rid: string | null; start: number; end: number }[] };
  (window as unknown as { __mcpTrace: typeof trace }).__mcpTrace = trace;
  const Source = window.EventSource;
  window.EventSource = class extends Source {
    set onmessage(listener: ((e: MessageEvent) => void) | null) {
      super.onmessage = (e: MessageEvent) => {
        const got = now();
        const rid = /"mcp:\/\/request"/.test(e.data) ? /"requestId":"([0-9a-f]{32})"/.exec(e.data)?.[1] : undefined;
        listener?.call(this, e);
        if (rid) trace.events.push([rid, got, now()]);
      };
    }
  } as typeof EventSource;
  const send = window.fetch.bind(window);
  window.fetch = async (input: RequestInfo | URL, init?: RequestInit) => {
    if (!String(input).includes("/__ipc/invoke")) return send(input, init);
    let cmd = "?";
    let rid: string | null = null;
    try {
      const body = JSON.parse(String(init?.body));
      cmd = body.cmd;
      rid = body.args?.requestId ?? null;
    } catch {}
    const call = { cmd, rid, start: now(), end: NaN };
    trace.calls.push(call);
    const res = await send(input, init);
    const json = res.json.bind(res);
    res.json = async () => {
      const value = await json();
      call.end = now();
      return value;
    };
    return res;
  };
}

const nodeNow = () => performance.timeOrigin + performance.now();

/** The page's clock minus this process's, from the tightest of a few round trips. */
async function clockOffset(page: Page): Promise<number> {
  let best = { span: Infinity, offset: 0 };
  for (let i = 0; i < 20; i++) {
    const a = nodeNow();
    const p = await page.evaluate(() => performance.timeOrigin + performance.now());
    const b = nodeNow();
    if (b - a < best.span) best = { span: b - a, offset: p - (a + b) / 2 };
  }
  return best.offset;
}

/** The total length of the union of intervals. */
function covered(spans: [number, number][]): number {
  let total = 0;
  let end = -Infinity;
  for (const [a, b] of [...spans].sort((x, y) => x[0] - y[0])) {
    if (b <= end) continue;
    total += b - Math.max(a, end);
    end = b;
  }
  return total;
}

test("where a filter_memos call's time goes", async ({ browser }) => {
  console.log(`filter_memos over HTTP to quenlow-headless and the page in Chromium, median of ${RUNS}, milliseconds`);
  for (const memos of SIZES) {
    const host = await startHost(workspace);
    try {
      const { port, token } = await prepare(host, memos);
      const page = await browser.newPage();
      await page.addInitScript(watchTransport);
      await host.open(page, "main");
      for (let i = 0; (await host.invoke("mcp_running", {}, "capture")).ok !== port; i++) {
        if (i > 300) throw new Error("the page did not start the MCP server");
        await new Promise((r) => setTimeout(r, 100));
      }
      // Let the page finish its start-up reads before anything is timed.
      await new Promise((r) => setTimeout(r, 2000));
      const offset = await clockOffset(page);

      const cases: [string, Record<string, unknown>][] = [
        ["a tag, a url and a date", { allTagIds: [tagId(3)], hasUrl: true, dateFrom: "2023-11-20", offset: 10 }],
        ["no filter, 100 hits", { limit: 100 }],
      ];
      for (const [label, args] of cases) {
        const rows: Record<string, number>[] = [];
        const steps: { cmd: string; from: number; took: number }[][] = [];
        let total = 0;
        for (let run = -3; run < RUNS; run++) {
          await page.evaluate(() => {
            const t = (window as unknown as { __mcpTrace: Trace }).__mcpTrace;
            t.events.length = 0;
            t.calls.length = 0;
          });
          const sent = nodeNow();
          const res = await fetch(`http://127.0.0.1:${port}/mcp`, {
            method: "POST",
            headers: { "Content-Type": "application/json", Authorization: `Bearer ${token}` },
            body: JSON.stringify({ jsonrpc: "2.0", id: run + 10, method: "tools/call", params: { name: "filter_memos", arguments: args } }),
          });
          const answer = await res.json();
          const done = nodeNow();
          if (answer.result?.isError) throw new Error(JSON.stringify(answer));
          total = answer.result.structuredContent.total;
          // The page hears mcp_respond's own answer after the client has its answer.
          await page.waitForFunction(() => (window as unknown as { __mcpTrace: Trace }).__mcpTrace.calls.every((c) => !Number.isNaN(c.end)));
          const trace = await page.evaluate(() => (window as unknown as { __mcpTrace: Trace }).__mcpTrace);
          if (run < 0) continue; // warm-up
          const [rid, received, listened] = trace.events[0];
          const respond = trace.calls.find((c) => c.cmd === "mcp_respond" && c.rid === rid)!;
          const sql = trace.calls.filter((c) => c !== respond && c.start >= received - 1 && c.end <= respond.start + 1);
          const local = (t: number) => t - offset;
          steps.push([...sql].sort((a, b) => a.start - b.start).map((c) => ({ cmd: c.cmd, from: c.start - received, took: c.end - c.start })));
          rows.push({
            total: done - sent,
            hop: local(received) - sent,
            page: respond.start - received,
            parse: listened - received,
            sqlCalls: sql.length,
            sqlWall: covered(sql.map((c) => [c.start, c.end])),
            back: done - local(respond.start),
            respondCall: respond.end - respond.start,
          });
        }
        const m = (key: string) => median(rows.map((r) => r[key]));
        const f = (v: number) => v.toFixed(1).padStart(6);
        console.log(`  ${memos} memos, ${label} (${total} matches):`);
        console.log(`    whole call                               ${f(m("total"))}`);
        console.log(`    client -> page's listener (event hop)    ${f(m("hop"))}`);
        console.log(`    page: listener -> mcp_respond sent       ${f(m("page"))}`);
        console.log(`      of which SQL round trips (${m("sqlCalls")} calls)      ${f(m("sqlWall"))}`);
        const widest = Math.max(...steps.map((s) => s.length));
        for (let i = 0; i < widest; i++) {
          const at = steps.map((s) => s[i]).filter(Boolean);
          const from = median(at.map((c) => c.from));
          console.log(`        ${at[0].cmd.padEnd(14)} from ${f(from)}, took ${f(median(at.map((c) => c.took)))}`);
        }
        console.log(`    mcp_respond sent -> client has answer    ${f(m("back"))}`);
        console.log(`      of which the mcp_respond call          ${f(m("respondCall"))}`);
      }
      await page.close();
    } finally {
      await host.stop();
    }
  }
});
