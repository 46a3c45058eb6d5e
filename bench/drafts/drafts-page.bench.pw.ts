// Body of drafts-page.bench.mjs. Figures only; no thresholds.
import { randomUUID } from "node:crypto";
import { test, type Browser } from "@playwright/test";
import { startHost } from "../../tests/e2e/harness";
import { Sql, workspace } from "../../tests/e2e/memoSeed";

/** Queue lengths and workspace sizes measured: the review figures at 200 cards, the page's own at 200 and 2,000. */
const RUNS: { cards: number; memos: number; reviews: boolean }[] = [
  { cards: 200, memos: 2_000, reviews: true },
  { cards: 200, memos: 20_000, reviews: true },
  { cards: 2_000, memos: 2_000, reviews: false },
];
const OPENS = 5;
const ACTIONS = 5;

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const memo = (tempId: string, name: string, tagIds: string[], matched: string | null = null) => ({
  tempId,
  isPrimary: tempId === "m0",
  name,
  note: `A proposed note for ${name}.`,
  date: null,
  dateEnd: null,
  recurrence: null,
  url: tempId === "m0" ? "https://example.test/page" : null,
  location: null,
  searchTerms: ["alpha"],
  proposedTagIds: tagIds,
  matchedExistingNodeId: matched,
  rationale: "Because the page says so.",
});

/** `count` items as the queue stores them: drafts of 7 memos and 8 links, edits, failures. */
function items(count: number, tags: string[], types: string[], memos: string[]) {
  const out: Record<string, unknown>[] = [];
  const now = Date.now();
  for (let i = 0; i < count; i++) {
    const base = { id: randomUUID(), label: `Capture number ${i}`, queuedAt: now - i * 45_000 };
    if (i % 10 === 7) {
      out.push({ ...base, kind: "classifier", status: "error", title: "Interrupted", detail: "Retry to run it again.", context: { kind: "self" }, activity: [], guidelines: "", memoLimit: null });
      continue;
    }
    if (i % 10 === 8) {
      out.push({
        ...base,
        kind: "agent-edits",
        status: "success",
        agentName: "Helper",
        sourceNote: null,
        editDraft: {
          memoEdits: [0, 1, 2].map((k) => ({ memoId: memos[(i * 3 + k) % memos.length], addTagIds: [tags[k]], removeTagIds: [], addSearchTerms: ["beta"], removeSearchTerms: [] })),
          addLinks: [{ fromMemoId: memos[i % memos.length], toMemoId: memos[(i + 1) % memos.length], edgeTypeId: types[0], rationale: null }],
          removeLinks: [],
          rationale: "Tidy these memos.",
        },
      });
      continue;
    }
    const nodes = Array.from({ length: 7 }, (_, k) =>
      memo(`m${k}`, `Proposed memo ${i}.${k}`, [tags[(i + k) % tags.length], tags[(i + 2 * k + 1) % tags.length]], k === 6 ? memos[i % memos.length] : null),
    );
    const edges = Array.from({ length: 8 }, (_, k) => ({
      fromRef: { kind: "temp", tempId: `m${k % 7}` },
      toRef: k === 7 ? { kind: "existing", nodeId: memos[(i + 5) % memos.length] } : { kind: "temp", tempId: `m${(k + 1) % 7}` },
      edgeTypeId: types[k % types.length],
      rationale: null,
    }));
    out.push({
      ...base,
      kind: "classifier",
      status: "success",
      activity: [],
      guidelines: "",
      memoLimit: null,
      context: { kind: "browser-tab", url: `https://example.test/${i}`, title: `Page ${i}` },
      classifierModelId: "bench-model",
      unsearchableMemoCount: 0,
      timings: {
        totalMs: 4200,
        phases: { pullPoolsMs: 12, loadEmbeddingsMs: 30, preRetrievalEmbedMs: null, candidateHydrationMs: null, llmLoopTotalMs: 4100, validateMs: 2 },
        llmRounds: [{ round: 1, llmCallMs: 4100, toolCalls: [] }],
        tokenUsage: { inputTokens: 1000, outputTokens: 400, totalTokens: 1400 },
      },
      draft: { proposedNodes: nodes, proposedEdges: edges, vocabularyGapLikely: i % 3 === 0 },
    });
  }
  return out;
}

/** The time once `selector` matches `count` elements (any, when negative), or matches none, and a frame has painted. */
const WAIT = `
  window.__until = (selector, count) => new Promise((resolve, reject) => {
    const start = performance.now();
    const check = () => {
      const found = document.querySelectorAll(selector).length;
      if (count < 0 ? found > 0 : found === count) requestAnimationFrame(() => resolve(performance.now()));
      else if (performance.now() - start > 60000) reject(new Error("never shown: " + selector));
      else requestAnimationFrame(check);
    };
    check();
  });
  window.__gone = (selector) => new Promise((resolve, reject) => {
    const start = performance.now();
    const check = () => {
      if (!document.querySelector(selector)) requestAnimationFrame(() => resolve(performance.now()));
      else if (performance.now() - start > 60000) reject(new Error("never gone: " + selector));
      else requestAnimationFrame(check);
    };
    check();
  });`;

test("drafts page figures", async ({ browser }) => {
  console.log("Drafts page in Chromium against quenlow-headless, milliseconds");
  for (const run of RUNS) await figures(browser, run);
});

type Until = { __until(s: string, n: number): Promise<number>; __gone(s: string): Promise<number> };

async function figures(browser: Browser, { cards, memos: memoCount, reviews }: (typeof RUNS)[number]): Promise<void> {
  console.log(` ${cards} queue items, ${memoCount} memos in the workspace:`);
  const host = await startHost(workspace);
  try {
    const sql = await Sql.open(host);
    const tags = Array.from({ length: 20 }, () => randomUUID());
    for (const [i, id] of tags.entries()) await sql.run("INSERT INTO tag (id, name, color_hex) VALUES (?, ?, '#6366f1')", [id, `bench tag ${i}`]);
    const types = Array.from({ length: 3 }, () => randomUUID());
    for (const [i, id] of types.entries()) await sql.run("INSERT INTO edge_type (id, name, color_hex) VALUES (?, ?, '#f97316')", [id, `bench type ${i}`]);
    await sql.run(
      `INSERT INTO node (id, name, search_terms, created_at, updated_at)
       WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1)
       SELECT printf('00000000-0000-4000-8000-%012d', i), 'Workspace memo ' || i, '[]', unixepoch(), unixepoch() FROM n`,
      [memoCount],
    );
    const memos = Array.from({ length: memoCount }, (_, i) => `00000000-0000-4000-8000-${String(i).padStart(12, "0")}`);
    const stored = items(cards, tags, types, memos);
    for (let i = 0; i < stored.length; i += 50) {
      const chunk = stored.slice(i, i + 50);
      await sql.run(
        `INSERT INTO draft_queue (id, payload, queued_at, updated_at) VALUES ${chunk.map(() => "(?, ?, ?, ?)").join(", ")}`,
        chunk.flatMap((item) => [item.id, JSON.stringify(item), item.queuedAt, Date.now()]),
      );
    }
    const payloadBytes = stored.reduce((sum, item) => sum + JSON.stringify(item).length, 0);

    const page = await browser.newPage();
    await page.addInitScript(WAIT);
    await host.open(page, "main");
    await page.getByTestId("nav-drafts").waitFor();
    // The queue is read at launch: the badge counts every item once it is in.
    await page.getByTestId("nav-drafts-badge").filter({ hasText: String(cards) }).waitFor({ timeout: 120_000 });

    const opens: number[] = [];
    for (let i = 0; i < OPENS; i++) {
      await page.getByTestId("nav-nodes").click();
      await page.getByTestId("drafts-page").waitFor({ state: "detached" });
      const took = await page.evaluate(async () => {
        const start = performance.now();
        (document.querySelector('[data-testid="nav-drafts"]') as HTMLElement).click();
        const end = await (window as unknown as Until).__until('[data-testid="draft-card"]', -1);
        return end - start;
      });
      opens.push(took);
    }
    const elements = await page.evaluate(() => document.querySelectorAll("*").length);
    console.log(
      `  open the page until the first card is painted (${(payloadBytes / 1024).toFixed(0)} KiB of stored items): median of ${OPENS} ${median(opens).toFixed(0)} (runs ${opens.map((v) => v.toFixed(0)).join(", ")}); ${elements} elements in the page`,
    );

    // A quick button of the first collapsed card that has it, clicked: until that card is gone,
    // and until the queue no longer holds the item (the sidebar's count drops; for an approval,
    // once its write has committed).
    const quick = (name: string, fromEnd: boolean) =>
      page.evaluate(
        async ({ name, fromEnd }) => {
          const all = [...document.querySelectorAll('[data-testid="draft-card"]')];
          const card = (fromEnd ? all.reverse() : all).find((c) => c.querySelector(`[aria-label="${name}"]`))!;
          const id = card.getAttribute("data-item-id");
          const count = () => document.querySelector('[data-testid="nav-drafts-badge"]')?.textContent ?? "";
          const before = count();
          const start = performance.now();
          (card.querySelector(`[aria-label="${name}"]`) as HTMLElement).click();
          const gone = await (window as unknown as Until).__gone(`[data-item-id="${id}"]`);
          while (count() === before) await new Promise((r) => requestAnimationFrame(r));
          return [gone - start, performance.now() - start];
        },
        { name, fromEnd },
      );
    const act = async (name: string, fromEnd: boolean) => {
      const gone: number[] = [];
      const left: number[] = [];
      for (let n = 0; n < ACTIONS; n++) {
        const [a, b] = await quick(name, fromEnd);
        gone.push(a);
        left.push(b);
      }
      const runs = (v: number[]) => `median ${median(v).toFixed(0)} (runs ${v.map((x) => x.toFixed(0)).join(", ")})`;
      return `${runs(gone)}; until the queue lost the item ${runs(left)}`;
    };
    console.log(`  quick approve at the top until the card leaves: ${await act("Approve draft", false)}`);
    console.log(`  quick discard at the top until the card leaves: ${await act("Discard draft", false)}`);
    // The end of the list: scrolled down as a user would.
    await page.getByTestId("drafts-page").evaluate((el) => el.scrollTo(0, el.scrollHeight));
    await page.waitForTimeout(300);
    await page.getByTestId("drafts-page").evaluate((el) => el.scrollTo(0, el.scrollHeight));
    await page.waitForTimeout(300);
    console.log(`  quick approve at the end until the card leaves: ${await act("Approve draft", true)}`);
    console.log(`  quick discard at the end until the card leaves: ${await act("Discard draft", true)}`);
    await page.getByTestId("drafts-page").evaluate((el) => el.scrollTo(0, 0));
    await page.waitForTimeout(300);

    if (reviews) {
      // The first collapsed draft with a quick approve (a classifier's draft of 7 memos).
      const expand = async (selector: string, count: number) =>
        page.evaluate(
          async ({ selector, count }) => {
            const card = [...document.querySelectorAll('[data-testid="draft-card"]')].find((c) => c.querySelector('[aria-label="Approve draft"]'))!;
            const start = performance.now();
            (card.querySelector(".draft-queue-card__header") as HTMLElement).click();
            const end = await (window as unknown as Until).__until(`[data-item-id="${card.getAttribute("data-item-id")}"] ${selector}`, count);
            return end - start;
          },
          { selector, count },
        );
      const graphs: number[] = [];
      for (let n = 0; n < 3; n++) graphs.push(await expand('[data-testid="draft-graph-pill"]', 8));
      console.log(`  expand a draft of 7 memos and 8 links into its graph review (reads, layout, first paint): ${graphs.map((v) => v.toFixed(0)).join(", ")}`);
      // Cards read the stored view when they are drawn: choose the list, then draw them anew.
      await page.getByRole("button", { name: "List", exact: true }).first().click();
      await page.getByTestId("nav-nodes").click();
      await page.getByTestId("nav-drafts").click();
      await page.getByTestId("draft-card").first().waitFor();
      const lists: number[] = [];
      for (let n = 0; n < 3; n++) lists.push(await expand('[data-testid="review-memo"]', 7));
      console.log(`  expand one into its list review: ${lists.map((v) => v.toFixed(0)).join(", ")}`);
    }
    await page.close();
  } finally {
    await host.stop();
  }
}
