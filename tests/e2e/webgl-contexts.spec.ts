// Every WebGL context a view makes is given back when the view goes: opening many memos with
// places one after another, or switching the graph and map views on and off, leaves no
// context behind. (A web view keeps a small number of live contexts; past it the engine
// drops the oldest, and a leaked one holds its memory until the page is collected.)
import type { Page } from "@playwright/test";
import { test, expect } from "./harness";
import { seedMemos, workspace, type SeedMemo } from "./memoSeed";

test.use({ hostOptions: workspace });
// Each view loads its drawing library and makes its context: slow on a loaded machine.
test.setTimeout(240_000);
const DRAWN = { timeout: 45_000 };

const PLACES: SeedMemo[] = Array.from({ length: 8 }, (_, i) => ({
  name: `Place ${i + 1}`,
  ago: 60 * (i + 1),
  place: { label: `Spot ${i + 1}`, lat: 48 + i / 10, lng: 2 + i / 10 },
}));

/** Counts the WebGL contexts the page makes and which of them are still held. */
async function trackContexts(page: Page): Promise<void> {
  await page.addInitScript(() => {
    const made: (WebGLRenderingContext | WebGL2RenderingContext)[] = [];
    const original = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (this: HTMLCanvasElement, type: string, ...rest: unknown[]) {
      const context = (original as (...a: unknown[]) => unknown).call(this, type, ...rest);
      if (context && /webgl/.test(type) && !made.includes(context as WebGLRenderingContext)) made.push(context as WebGLRenderingContext);
      return context;
    } as typeof original;
    (window as unknown as { glContexts: () => { made: number; held: number } }).glContexts = () => ({
      made: made.length,
      held: made.filter((c) => !c.isContextLost()).length,
    });
  });
}

const contexts = (page: Page) => page.evaluate(() => (window as unknown as { glContexts: () => { made: number; held: number } }).glContexts());

test("memos with places opened one after another give back each map's context", async ({ host, page }) => {
  await seedMemos(host, PLACES);
  await trackContexts(page);
  await host.open(page, "main");
  for (const memo of PLACES) {
    await page.getByRole("button", { name: `Open ${memo.name}` }).click();
    await expect(page.getByTestId("location-map").locator("canvas")).toHaveCount(1, DRAWN);
    await page.locator(".node-detail__breadcrumb").getByRole("button").first().click();
    await expect(page.getByTestId("location-map")).toHaveCount(0);
  }
  const { made, held } = await contexts(page);
  expect(made).toBeGreaterThanOrEqual(PLACES.length);
  expect(held).toBe(0);
});

test("the graph and map views give back their contexts when another view is chosen", async ({ host, page }) => {
  await seedMemos(host, PLACES);
  await trackContexts(page);
  await host.open(page, "main");
  const views = page.getByRole("group", { name: "View" });
  // The renderer library keeps one small context of its own for the page's life, made with
  // the first graph: what stays after the first round must not grow with more rounds.
  let kept = -1;
  for (let round = 0; round < 4; round++) {
    await views.getByRole("button", { name: "Graph" }).click();
    await expect(page.locator(".node-graph__gl-canvas")).toHaveCount(1, DRAWN);
    await views.getByRole("button", { name: "Map" }).click();
    await expect(page.locator(".node-map__canvas canvas")).toHaveCount(1, DRAWN);
    await views.getByRole("button", { name: "List" }).click();
    await expect(page.locator(".node-map__canvas canvas")).toHaveCount(0);
    if (round === 0) {
      await expect.poll(async () => (await contexts(page)).held).toBeLessThanOrEqual(1);
      kept = (await contexts(page)).held;
    }
  }
  await expect.poll(async () => (await contexts(page)).held).toBe(kept);
  expect((await contexts(page)).made).toBeGreaterThanOrEqual(8);
});
