// Body of memo-list.bench.mjs. Figures only; no thresholds. Times are the page's own (from
// navigation): its first frame, its first memo card and its whole list painted, and the
// same against the frame of the same page on an empty workspace.
import { test, type Browser, type Page } from "@playwright/test";
import { startHost, type Host } from "../../tests/e2e/harness";
import { workspace } from "../../tests/e2e/memoSeed";
import { seedBenchMemos as seed } from "../support/memoBenchSeed";

const SIZES = [1_000, 5_000, 20_000];
const LINKS_AT_20K = 26_000;
const LOADS = 3;

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const FIRST_CARD = `
  window.__firstCard = new Promise((resolve) => {
    const check = () => {
      if (document.querySelector('[data-testid="memo-card"]')) requestAnimationFrame(() => resolve(performance.now()));
      else requestAnimationFrame(check);
    };
    check();
  });`;

/** The page's own times (from navigation) of its first frame, first card and whole list. */
async function loadTimes(page: Page): Promise<{ frame: number; card: number; whole: number }> {
  const card = await page.evaluate(() => (window as unknown as { __firstCard: Promise<number> }).__firstCard);
  await page.waitForFunction(() => performance.getEntriesByName("quenlow:listWhole").length > 0, null, { timeout: 120_000 });
  return page.evaluate((c) => {
    const at = (name: string) => performance.getEntriesByName(name)[0]?.startTime ?? NaN;
    return { frame: at("quenlow:firstFrame"), card: c, whole: at("quenlow:listWhole") };
  }, card);
}

async function emptyFramePaint(browser: Browser): Promise<number> {
  const host = await startHost(workspace);
  try {
    const page = await browser.newPage();
    const frames: number[] = [];
    for (let i = 0; i < LOADS; i++) {
      if (i === 0) await host.open(page, "main");
      else await page.reload();
      await page.waitForFunction(() => performance.getEntriesByName("quenlow:listWhole").length > 0);
      frames.push(await page.evaluate(() => performance.getEntriesByName("quenlow:firstFrame")[0].startTime));
    }
    await page.close();
    return median(frames);
  } finally {
    await host.stop();
  }
}

test("memo list figures", async ({ browser }) => {
  console.log("memo list in Chromium against quenlow-headless, milliseconds");
  const empty = await emptyFramePaint(browser);
  console.log(`  empty workspace: navigation to the frame painted, median of ${LOADS}: ${empty.toFixed(0)}`);
  for (const memos of SIZES) {
    const links = memos === 20_000 ? LINKS_AT_20K : 0;
    const host = await startHost(workspace);
    try {
      await seed(host, memos, links);
      const page = await browser.newPage();
      await page.addInitScript(FIRST_CARD);
      const loads: { frame: number; card: number; whole: number }[] = [];
      for (let i = 0; i < LOADS; i++) {
        if (i === 0) await host.open(page, "main");
        else await page.reload();
        loads.push(await loadTimes(page));
      }
      const count = await page.getByTestId("nav-nodes-count").textContent();
      const m = (pick: (l: { frame: number; card: number; whole: number }) => number) => median(loads.map(pick)).toFixed(0);
      console.log(
        `  ${String(memos).padStart(6)} memos${links ? `, ${links} links` : ""} (sidebar shows ${count}), medians of ${LOADS}: ` +
          `first card ${m((l) => l.card)} and whole list ${m((l) => l.whole)} from navigation; ` +
          `after the empty workspace's frame: first card +${m((l) => l.card - empty)}, whole list +${m((l) => l.whole - empty)}; ` +
          `this page's own frame at ${m((l) => l.frame)}`,
      );

      if (memos === 20_000) {
        // Per keystroke: the field's own update (the list follows at a lower priority), and
        // the time until the list shows the new rows, laid out.
        const samples = await page.evaluate(async (text: string) => {
          const input = document.querySelector<HTMLInputElement>('[data-testid="memo-search"]')!;
          const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
          const body = document.querySelector('[data-testid="memo-browser"] .node-list__body')!;
          input.focus();
          const field: number[] = [];
          const list: number[] = [];
          const type = async (value: string) => {
            await new Promise((r) => setTimeout(r, 80));
            let changed: () => void = () => {};
            const listChanged = new Promise<void>((r) => (changed = r));
            const observer = new MutationObserver(() => changed());
            observer.observe(body, { childList: true, subtree: true, characterData: true });
            const start = performance.now();
            setValue.call(input, value);
            input.dispatchEvent(new Event("input", { bubbles: true }));
            await Promise.resolve();
            void document.body.offsetHeight;
            const typed = performance.now() - start;
            const shown = await Promise.race([listChanged.then(() => true), new Promise((r) => setTimeout(() => r(false), 500))]);
            observer.disconnect();
            void document.body.offsetHeight;
            return { typed, listed: shown ? performance.now() - start : null };
          };
          for (let round = 0; round < 3; round++) {
            for (let n = 1; n <= text.length; n++) {
              const { typed, listed } = await type(text.slice(0, n));
              field.push(typed);
              if (listed !== null) list.push(listed);
            }
            await type("");
          }
          return { field, list };
        }, "zurich meeting 12");
        const describe = (values: number[]) => {
          const sorted = [...values].sort((a, b) => a - b);
          return `median ${median(values).toFixed(1)}, p95 ${sorted[Math.floor(sorted.length * 0.95)].toFixed(1)}, max ${sorted[sorted.length - 1].toFixed(1)}`;
        };
        console.log(`  keystroke at 20000 memos / ${links} links, the search field itself: ${describe(samples.field)}`);
        console.log(`  keystroke to the filtered list laid out (filter, render, layout): ${describe(samples.list)} (${samples.list.length} keystrokes)`);
      }
      await page.close();
    } finally {
      await host.stop();
    }
  }
});
