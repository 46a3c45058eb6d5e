// Body of timeline-view.bench.mjs. Figures only; no thresholds.
import { test, type Page } from "@playwright/test";
import { startHost } from "../../tests/e2e/harness";
import { Sql, workspace } from "../../tests/e2e/memoSeed";
import { seedBenchMemos } from "../support/memoBenchSeed";

const MEMOS = 20_000;
const LOADS = 3;

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

/** Median, 95th percentile and longest of frame intervals. */
function frames(values: number[]): string {
  const sorted = [...values].sort((a, b) => a - b);
  return `median ${median(values).toFixed(1)}, p95 ${sorted[Math.floor(sorted.length * 0.95)].toFixed(1)}, longest ${sorted[sorted.length - 1].toFixed(1)}`;
}

/** From the click on "Timeline" to the frame after its first card is in the page. */
async function choose(page: Page): Promise<number> {
  return page.evaluate(
    () =>
      new Promise<number>((resolve) => {
        const button = [...document.querySelectorAll<HTMLButtonElement>('[role="group"][aria-label="View"] button')].find(
          (b) => b.getAttribute("aria-label") === "Timeline",
        )!;
        const start = performance.now();
        button.click();
        const check = () => {
          if (document.querySelector('[data-testid="timeline-card"]')) requestAnimationFrame(() => resolve(performance.now() - start));
          else requestAnimationFrame(check);
        };
        check();
      }),
  );
}

/** Frame intervals while the browser's scrolling area moves by `step` pixels a frame. */
async function scrollFrames(page: Page, step: number, count: number): Promise<number[]> {
  return page.evaluate(
    ([step, count]) =>
      new Promise<number[]>((resolve) => {
        const area = document.querySelector<HTMLElement>(".node-list__view-area")!;
        const gaps: number[] = [];
        let last = performance.now();
        const tick = (now: number) => {
          gaps.push(now - last);
          last = now;
          area.scrollTop += step;
          if (gaps.length < count) requestAnimationFrame(tick);
          else resolve(gaps.slice(1));
        };
        requestAnimationFrame(tick);
      }),
    [step, count] as const,
  );
}

/** A click on the year in the scrubber: the time until its section stays at the area's top
 *  (or the area's end)
 *  within a pixel for 10 frames (or 20 s), and the frame intervals on the way. */
async function jump(page: Page, year: number): Promise<{ landed: number | null; gaps: number[]; off: number }> {
  return page.evaluate(
    (year) =>
      new Promise<{ landed: number | null; gaps: number[]; off: number }>((resolve) => {
        const area = document.querySelector<HTMLElement>(".node-list__view-area")!;
        const button = [...document.querySelectorAll<HTMLButtonElement>(".node-timeline__jump")].find((b) =>
          b.textContent?.includes(String(year)),
        )!;
        // The year's top, or as far as the area scrolls (the oldest years may be short).
        const off = () => {
          const section = document.querySelector<HTMLElement>(`[data-year="${year}"]`)!;
          const wanted = section.getBoundingClientRect().top - area.getBoundingClientRect().top + area.scrollTop;
          return Math.abs(Math.min(wanted, area.scrollHeight - area.clientHeight) - area.scrollTop);
        };
        const gaps: number[] = [];
        const start = performance.now();
        let last = start;
        let landedAt: number | null = null;
        let still = 0;
        button.click();
        const tick = (now: number) => {
          gaps.push(now - last);
          last = now;
          if (off() < 1) {
            if (still === 0) landedAt = now - start;
            still += 1;
          } else still = 0;
          if (still >= 10) resolve({ landed: landedAt, gaps: gaps.slice(0, -10), off: off() });
          else if (now - start > 20_000) resolve({ landed: null, gaps, off: off() });
          else requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
      }),
    year,
  );
}

test("timeline figures", async ({ browser }) => {
  const host = await startHost(workspace);
  try {
    await seedBenchMemos(host, MEMOS, 0);
    // Every memo dated, about three and a half hours apart: eight years.
    const sql = await Sql.open(host);
    await sql.run(`UPDATE node SET date = unixepoch() - CAST(substr(id, 25) AS INTEGER) * 12600 WHERE id LIKE '00000000-0000-4000-8000-%'`);
    const page = await browser.newPage();
    const paints: number[] = [];
    let years: number[] = [];
    const scrolling: number[] = [];
    const landings: (number | null)[] = [];
    const jumpGaps: number[] = [];
    let worstOff = 0;
    for (let i = 0; i < LOADS; i++) {
      if (i === 0) await host.open(page, "main");
      else await page.reload();
      await page.getByRole("group", { name: "View" }).getByRole("button", { name: "List" }).click();
      await page.getByTestId("memo-card").first().waitFor({ timeout: 120_000 });
      await page.waitForTimeout(500);
      paints.push(await choose(page));
      await page.waitForTimeout(500);
      years = await page.evaluate(() =>
        [...document.querySelectorAll<HTMLElement>(".node-timeline__jump-year")].map((e) => Number(e.textContent)),
      );
      scrolling.push(...(await scrollFrames(page, 80, 120)));
      for (const year of [years[years.length - 1], years[2], years[years.length - 3]]) {
        const j = await jump(page, year);
        landings.push(j.landed);
        jumpGaps.push(...j.gaps);
        worstOff = Math.max(worstOff, j.off);
      }
    }
    const cards = await page.locator('[data-testid="timeline-card"]').count();
    const landed = landings.filter((l): l is number => l !== null);
    console.log(`timeline at ${MEMOS} dated memos (${years.length} years) in Chromium against quenlow-headless, milliseconds`);
    console.log(`  click on "Timeline" to its first card painted, median of ${LOADS}: ${median(paints).toFixed(0)} (all: ${paints.map((p) => p.toFixed(0)).join(", ")})`);
    console.log(`  cards in the page after the last jump: ${cards}`);
    console.log(`  scrolling 80 px a frame, frame intervals: ${frames(scrolling)}`);
    console.log(
      `  scrubber jump to its year's top (smooth scroll included), ${landings.length} jumps: ` +
        `${landed.length ? `median ${median(landed).toFixed(0)}, longest ${Math.max(...landed).toFixed(0)}` : "none landed"}` +
        `${landed.length < landings.length ? `; ${landings.length - landed.length} did not land within 20 s` : ""}; largest distance left ${worstOff.toFixed(1)} px`,
    );
    console.log(`  frame intervals during the jumps: ${frames(jumpGaps)}`);
    await page.close();
  } finally {
    await host.stop();
  }
});
