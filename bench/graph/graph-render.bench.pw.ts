// Body of graph-render.bench.mjs. Figures only; no thresholds.
import { test, type Page } from "@playwright/test";
import { startHost, type Host } from "../../tests/e2e/harness";
import { Sql, workspace } from "../../tests/e2e/memoSeed";
import { THREE_OF_40_TAGS, seedLinkTypes, seedLinks, seedMemoRows, seedMemoTags, seedTags } from "../support/memoBenchSeed";

const SIZES = [1_000, 5_000, 20_000];
const MAP_MEMOS = 20_000;

/** N memos with a place each, spread over the world, three of 40 tags each, and up to 1.3
 *  links a memo. */
async function seed(host: Host, memos: number): Promise<void> {
  const sql = await Sql.open(host);
  await seedTags(sql, 40, "render tag", "CASE i % 4 WHEN 0 THEN '#f97316' WHEN 1 THEN '#10b981' WHEN 2 THEN '#3b82f6' ELSE '#a855f7' END");
  await seedLinkTypes(sql, [["render about", "#f97316"]]);
  await seedMemoRows(sql, memos, {
    name: `CASE i % 3 WHEN 0 THEN 'Field note ' WHEN 1 THEN 'Reading ' ELSE 'Trip ' END || i`,
    note: `'A short memo body, number ' || i || '.'`,
    location_label: `'Place ' || i`,
    location_lat: `((i * 37) % 1300) / 10.0 - 60`,
    location_lng: `((i * 91) % 3590) / 10.0 - 179.5`,
    created_at: `unixepoch() - i * 90`,
    updated_at: `unixepoch() - i * 90`,
  });
  await seedMemoTags(sql, 40, THREE_OF_40_TAGS);
  // Links mostly between near numbers (clusters), some across; a repeated pair is kept once.
  await seedLinks(sql, Math.round(memos * 1.3), {
    from: `i % ${memos}`,
    to: `CASE WHEN i % 5 = 0 THEN (i * 7919) % ${memos} ELSE (i % ${memos} + 1 + i % 7) % ${memos} END`,
    type: "0",
    orIgnore: true,
  });
  await sql.run("DELETE FROM edge WHERE from_node_id = to_node_id");
}

const stats = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * q))] ?? NaN;
  return `median ${at(0.5).toFixed(1)}, p95 ${at(0.95).toFixed(1)}, max ${sorted[sorted.length - 1]?.toFixed(1)} (${sorted.length} frames)`;
};

/** Starts recording frame intervals in the page. */
const startFrames = (page: Page) =>
  page.evaluate(() => {
    const w = window as unknown as { __frames: number[]; __recording: boolean };
    w.__frames = [];
    w.__recording = true;
    let last = performance.now();
    const tick = (now: number) => {
      if (!w.__recording) return;
      w.__frames.push(now - last);
      last = now;
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
const stopFrames = (page: Page) =>
  page.evaluate(() => {
    const w = window as unknown as { __frames: number[]; __recording: boolean };
    w.__recording = false;
    return w.__frames.slice(1);
  });

async function chooseView(page: Page, label: string): Promise<number> {
  const start = await page.evaluate(() => performance.now());
  await page.getByRole("group", { name: "View" }).getByRole("button", { name: label }).click();
  return start;
}

test("graph and map render figures", async ({ browser }) => {
  console.log("graph and map views in Chromium (software WebGL) against quenlow-headless, milliseconds");
  for (const memos of SIZES) {
    const host = await startHost(workspace);
    try {
      await seed(host, memos);
      const links = Number((await (await Sql.open(host)).rows<{ n: number }>("SELECT count(*) AS n FROM edge"))[0]!.n);
      const page = await browser.newPage();
      await host.open(page, "main");
      await page.getByTestId("memo-card").first().waitFor({ timeout: 120_000 });

      // Switch to the graph: the first frame is the one after the layout's first positions.
      const start = await chooseView(page, "Graph");
      await page.locator('[data-testid="graph-view"][data-ready="true"]').waitFor({ timeout: 300_000 });
      const firstFrame = await page.evaluate(() => new Promise<number>((r) => requestAnimationFrame(() => requestAnimationFrame((t) => r(t)))));
      await startFrames(page);
      await page.waitForTimeout(3_000);
      const layoutFrames = await stopFrames(page);

      // Panning: the primary button held on empty space (a corner), the pointer dragged.
      const box = (await page.getByTestId("graph-surface").boundingBox())!;
      await page.mouse.move(box.x + 12, box.y + box.height - 12);
      await page.mouse.down();
      await startFrames(page);
      for (let i = 1; i <= 4; i++) await page.mouse.move(box.x + 12 + (i % 2 ? 300 : 0), box.y + box.height - 12 - (i % 2 ? 200 : 0), { steps: 60 });
      const panFrames = await stopFrames(page);
      await page.mouse.up();
      console.log(`  ${String(memos).padStart(6)} memos, ${links} links: switch to the graph to its first drawn frame: ${(firstFrame - start).toFixed(0)}`);
      console.log(`         frame time while the layout runs (first 3 s): ${stats(layoutFrames)}`);
      console.log(`         frame time while panning: ${stats(panFrames)}`);

      if (memos === MAP_MEMOS) {
        const mapStart = await chooseView(page, "Map");
        const mapShown = await page.evaluate(
          () =>
            new Promise<number>((resolve) => {
              const wait = () => {
                const el = document.querySelector(".node-map__canvas") as (HTMLElement & { quenlowMap?: any }) | null;
                const map = el?.quenlowMap;
                const ready = document.querySelector('[data-testid="map-view"]')?.getAttribute("data-layers") === "ready";
                if (!map || !ready) return void setTimeout(wait, 5);
                if (map.loaded() && !map.isMoving() && map.getSource("memo-points")?.loaded()) return resolve(performance.now());
                map.once("idle", () => resolve(performance.now()));
              };
              wait();
            }),
        );
        console.log(`  map with ${MAP_MEMOS} located memos: switch to the map to its first render with the points: ${(mapShown - mapStart).toFixed(0)}`);
        // A filter change: the points replaced and the map refitted, until it is drawn.
        const refit = await page.evaluate(async () => {
          const input = document.querySelector<HTMLInputElement>('[data-testid="memo-search"]')!;
          const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
          const map = (document.querySelector(".node-map__canvas") as HTMLElement & { quenlowMap?: any }).quenlowMap;
          const times: number[] = [];
          for (const text of ["Trip", "Reading 1", ""]) {
            const start = performance.now();
            const moved = new Promise<void>((r) => map.once("moveend", () => r()));
            setValue.call(input, text);
            input.dispatchEvent(new Event("input", { bubbles: true }));
            await Promise.race([moved, new Promise((r) => setTimeout(r, 10_000))]);
            await Promise.race([new Promise<void>((r) => map.once("idle", () => r())), new Promise((r) => setTimeout(r, 10_000))]);
            times.push(performance.now() - start);
          }
          return times;
        });
        console.log(`  map refit after a filter change ("Trip", "Reading 1", none), to drawn: ${refit.map((t) => t.toFixed(0)).join(", ")}`);
      }
      await page.close();
    } finally {
      await host.stop();
    }
  }
});
