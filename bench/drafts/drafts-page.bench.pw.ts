// Body of drafts-page.bench.mjs. Figures only; no thresholds.
import { randomUUID } from "node:crypto";
import { test, type Browser } from "@playwright/test";
import { startHost } from "../../tests/e2e/harness";
import { Sql, workspace } from "../../tests/e2e/memoSeed";

const CARDS = 200;
const SIZES = [2_000, 20_000];
const OPENS = 5;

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

/** 200 items as the queue stores them: drafts of 7 memos and 8 links, edits, failures. */
function items(tags: string[], types: string[], memos: string[]) {
  const out: Record<string, unknown>[] = [];
  const now = Date.now();
  for (let i = 0; i < CARDS; i++) {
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

/** Milliseconds from `start` until `selector` matches `count` elements and a frame has painted. */
const WAIT = `
  window.__until = (selector, count) => new Promise((resolve, reject) => {
    const start = performance.now();
    const check = () => {
      if (document.querySelectorAll(selector).length === count) requestAnimationFrame(() => resolve(performance.now()));
      else if (performance.now() - start > 60000) reject(new Error("never shown: " + selector));
      else requestAnimationFrame(check);
    };
    check();
  });`;

test("drafts page figures", async ({ browser }) => {
  console.log(`Drafts page with ${CARDS} cards in Chromium against quenlow-headless, milliseconds`);
  for (const memoCount of SIZES) await figures(browser, memoCount);
});

async function figures(browser: Browser, memoCount: number): Promise<void> {
  console.log(` ${memoCount} memos in the workspace:`);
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
    const stored = items(tags, types, memos);
    for (const item of stored)
      await sql.run("INSERT INTO draft_queue (id, payload, queued_at, updated_at) VALUES (?, ?, ?, ?)", [item.id, JSON.stringify(item), item.queuedAt, Date.now()]);
    const payloadBytes = stored.reduce((sum, item) => sum + JSON.stringify(item).length, 0);

    const page = await browser.newPage();
    await page.addInitScript(WAIT);
    await host.open(page, "main");
    await page.getByTestId("nav-drafts").waitFor();

    const opens: number[] = [];
    for (let i = 0; i < OPENS; i++) {
      await page.getByTestId("nav-nodes").click();
      await page.getByTestId("drafts-page").waitFor({ state: "detached" });
      const took = await page.evaluate(async (cards) => {
        const start = performance.now();
        (document.querySelector('[data-testid="nav-drafts"]') as HTMLElement).click();
        const end = await (window as unknown as { __until(s: string, n: number): Promise<number> }).__until('[data-testid="draft-card"]', cards);
        return end - start;
      }, CARDS);
      opens.push(took);
    }
    console.log(`  open the page until all ${CARDS} cards are painted (${(payloadBytes / 1024).toFixed(0)} KiB of stored items): median of ${OPENS} ${median(opens).toFixed(0)} (runs ${opens.map((v) => v.toFixed(0)).join(", ")})`);

    const expand = async (label: string, selector: string, count: number) =>
      page.evaluate(
        async ({ label, selector, count }) => {
          const card = [...document.querySelectorAll('[data-testid="draft-card"]')].find((c) => c.textContent?.includes(label))!;
          const start = performance.now();
          (card.querySelector(".draft-queue-card__header") as HTMLElement).click();
          const end = await (window as unknown as { __until(s: string, n: number): Promise<number> }).__until(`[data-item-id="${card.getAttribute("data-item-id")}"] ${selector}`, count);
          return end - start;
        },
        { label, selector, count },
      );
    const graphs: number[] = [];
    for (const n of [0, 1, 2]) graphs.push(await expand(`Capture number ${n}`, '[data-testid="draft-graph-pill"]', 8));
    console.log(`  expand a draft of 7 memos and 8 links into its graph review (reads, layout, first paint): ${graphs.map((v) => v.toFixed(0)).join(", ")}`);
    // Cards read the stored view when they are drawn: choose the list, then draw them anew.
    await page.getByRole("button", { name: "List", exact: true }).first().click();
    await page.getByTestId("nav-nodes").click();
    await page.getByTestId("nav-drafts").click();
    await page.getByTestId("draft-card").nth(CARDS - 1).waitFor();
    const lists: number[] = [];
    for (const n of [3, 4, 5]) lists.push(await expand(`Capture number ${n}`, '[data-testid="review-memo"]', 7));
    console.log(`  expand one into its list review: ${lists.map((v) => v.toFixed(0)).join(", ")}`);

    const redraws: number[] = [];
    for (let n = 0; n < 3; n++) {
      const remaining = CARDS - n - 1;
      redraws.push(
        await page.evaluate(async (remaining) => {
          const card = [...document.querySelectorAll('[data-testid="draft-card"]')].find((c) => c.querySelector('[aria-label="Discard draft"]'))!;
          const start = performance.now();
          (card.querySelector('[aria-label="Discard draft"]') as HTMLElement).click();
          const end = await (window as unknown as { __until(s: string, n: number): Promise<number> }).__until('[data-testid="draft-card"]', remaining);
          return end - start;
        }, remaining),
      );
    }
    console.log(`  discard a collapsed card until the page is redrawn: ${redraws.map((v) => v.toFixed(0)).join(", ")}`);
    await page.close();
  } finally {
    await host.stop();
  }
}
