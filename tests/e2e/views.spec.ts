// The memo browser's timeline, graph and map views through the real host. With
// QUENLOW_SCREENSHOTS=1 each test also writes a screenshot of its view (to
// tests/e2e/artifacts/screens/ or QUENLOW_SCREENSHOTS_DIR).
import { mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import type { Page } from "playwright-core";
import { test, expect, settled } from "./harness";
import { DAY, Sql, seedMemos, workspace, type SeedMemo } from "./memoSeed";

const OUT = process.env.QUENLOW_SCREENSHOTS_DIR ?? resolve(__dirname, "artifacts", "screens");
test.use({ viewport: { width: 1280, height: 832 }, hostOptions: workspace });

async function screenshot(page: Page, name: string): Promise<void> {
  if (!process.env.QUENLOW_SCREENSHOTS) return;
  mkdirSync(OUT, { recursive: true });
  await settled(page);
  await page.screenshot({ path: join(OUT, `${name}.png`) });
}

const at = (y: number, m: number, d: number) => Math.floor(new Date(y, m, d, 12).getTime() / 1000);
const thisYear = new Date().getFullYear();

const DATED: SeedMemo[] = [
  { name: "Harbour walk", ago: DAY, date: at(thisYear, 0, 3), tags: ["travel"], url: "https://www.example.org/harbour/walk" },
  { name: "Concert night", ago: DAY, date: at(thisYear, 0, 2), tags: ["music"] },
  { name: "Spring notes", ago: DAY, date: at(2023, 2, 12), tags: ["travel"], url: "https://example.net/spring" },
  { name: "Autumn trip", ago: DAY, date: at(2023, 10, 20), tags: ["travel", "music"] },
  { name: "First memo", ago: DAY, date: at(2019, 5, 1) },
  ...Array.from({ length: 24 }, (_, i) => ({ name: `Summer day ${i + 1}`, ago: DAY, date: at(2023, 6, 1 + i) })),
  { name: "Undated", ago: DAY, note: "No date at all." },
];
const TAGS = { travel: "#3b82f6", music: "#a855f7" };

/** Links between seeded memos, by name, with the first seeded link type. */
async function seedLinks(host: Parameters<typeof seedMemos>[0], ids: Record<string, string>, pairs: [string, string][]) {
  const sql = await Sql.open(host);
  const [type] = await sql.rows<{ id: string }>("SELECT id FROM edge_type ORDER BY name LIMIT 1");
  for (const [from, to] of pairs)
    await sql.run("INSERT INTO edge (id, from_node_id, to_node_id, edge_type_id) VALUES (?, ?, ?, ?)", [
      crypto.randomUUID(),
      ids[from],
      ids[to],
      type.id,
    ]);
}

async function chooseView(page: Page, label: string) {
  await page.getByRole("group", { name: "View" }).getByRole("button", { name: label }).click();
}

/** `count` dated memos, `apart` seconds apart back from now, and the timeline chosen;
 * answers its scrubber and the years it offers (eight at least). */
async function timelineOfMany(host: Parameters<typeof seedMemos>[0], page: Page, count: number, apart: number) {
  const sql = await Sql.open(host);
  await sql.run(
    `INSERT INTO node (id, name, date, created_at, updated_at)
     WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?)
     SELECT printf('00000000-0000-4000-8000-%012d', i), 'Memo ' || i, unixepoch() - i * ?, unixepoch() - 60, unixepoch() - 60 FROM n`,
    [count - 1, apart],
  );
  await host.open(page, "main");
  await chooseView(page, "Timeline");
  const scrubber = page.getByRole("navigation", { name: "Timeline" });
  await expect(scrubber.locator(".node-timeline__jump-year").first()).toBeVisible({ timeout: 60_000 });
  const years = (await scrubber.locator(".node-timeline__jump-year").allTextContents()).map(Number);
  expect(years.length).toBeGreaterThanOrEqual(8);
  return { scrubber, years };
}

/**
 * A year section's offset from the scrolling area's top after each frame for `ms` (20 frames at
 * least), read in a task that runs once the frame is drawn, so a frame that a later one puts
 * right is still seen; with `scrollThere` the area is first scrolled to where the section is.
 * Also the height of the section above it, before and after.
 */
function offsetsPerFrame(page: Page, year: number, { scrollThere = false, ms }: { scrollThere?: boolean; ms: number }) {
  return page.evaluate(
    ({ year, scrollThere, ms }) =>
      new Promise<{ offsets: number[]; above: { before: string; after: string } }>((done) => {
        const area = document.querySelector<HTMLElement>(".node-list__view-area")!;
        const section = document.querySelector<HTMLElement>(`[data-year="${year}"]`)!;
        const previous = section.previousElementSibling as HTMLElement | null;
        const offset = () => section.getBoundingClientRect().top - area.getBoundingClientRect().top;
        const before = previous?.style.height ?? "";
        if (scrollThere) area.scrollTop += offset();
        const offsets: number[] = [];
        const t0 = performance.now();
        const drawn = new MessageChannel();
        drawn.port1.onmessage = () => {
          offsets.push(Math.round(offset() * 10) / 10);
          if (offsets.length < 20 || performance.now() - t0 < ms) requestAnimationFrame(() => drawn.port2.postMessage(null));
          else done({ offsets, above: { before, after: previous?.style.height ?? "" } });
        };
        requestAnimationFrame(() => drawn.port2.postMessage(null));
      }),
    { year, scrollThere, ms },
  );
}

test("timeline: years newest first, month sections, the scrubber and the preview card", async ({ host, page }) => {
  const ids = await seedMemos(host, DATED, TAGS);
  await seedLinks(host, ids, [["Autumn trip", "Spring notes"]]);
  await host.open(page, "main");
  await chooseView(page, "Timeline");

  const years = page.locator(".node-timeline__year");
  await expect(years).toHaveCount(3);
  await expect(years.nth(0)).toHaveAttribute("data-year", String(thisYear));
  await expect(page.getByTestId("timeline-span")).toHaveText(`2019 → ${thisYear}`);
  await expect(page.getByText(`${thisYear - 2019 + 1} years`)).toBeVisible();
  // Undated memos are not on the timeline.
  await expect(page.getByRole("button", { name: "Open Undated" })).toHaveCount(0);

  const y2023 = page.getByTestId("timeline-year-2023");
  await expect(y2023.locator(".node-timeline__month-name")).toHaveText(["November", "July", "March"]);
  await expect(y2023.getByTestId("timeline-bar-active")).toHaveCount(3);
  await expect(y2023.locator(".node-timeline__bar").nth(2)).toHaveAttribute("title", "March: 1");
  // This year's compact card names the host; a past year's does not.
  await expect(page.getByRole("button", { name: "Open Harbour walk" })).toContainText("example.org");
  await expect(page.getByRole("button", { name: "Open Spring notes" })).not.toContainText("example.net");
  await screenshot(page, "timeline");

  // The scrubber scrolls the year to the top of the browser's scrolling area (as far as the
  // area can scroll).
  await page.getByRole("navigation", { name: "Timeline" }).getByRole("button", { name: /2019/ }).click();
  const offTarget = () =>
    page.evaluate(() => {
      const area = document.querySelector<HTMLElement>(".node-list__view-area")!;
      const section = document.querySelector<HTMLElement>('[data-year="2019"]')!;
      const wanted = section.getBoundingClientRect().top - area.getBoundingClientRect().top + area.scrollTop;
      return { scrolled: area.scrollTop, off: Math.abs(area.scrollTop - Math.min(wanted, area.scrollHeight - area.clientHeight)) };
    });
  await expect.poll(async () => (await offTarget()).off).toBeLessThan(2);
  expect((await offTarget()).scrolled).toBeGreaterThan(0);

  // A click chooses the memo (the card), the keyboard too; the name opens it.
  const autumn = page.getByRole("button", { name: "Open Autumn trip" });
  await autumn.focus();
  await page.keyboard.press("Enter");
  const card = page.getByTestId("preview-card");
  await expect(card).toContainText("Autumn trip");
  await expect(card).toContainText("1 link");
  await expect(card.getByRole("button", { name: "→ Spring notes" })).toBeVisible();
  await expect(card.getByRole("button", { name: "Expand" })).toHaveCount(0);
  await screenshot(page, "timeline-preview");
  await card.getByRole("button", { name: "Close" }).click();
  await expect(card).toBeHidden();

  await autumn.dblclick();
  await expect(page.getByTestId("memo-detail")).toBeVisible();
  await expect(page.getByTestId("memo-browser")).toBeHidden();
});

test("timeline: after a jump at 1,000 memos the year at the top is the one marked", async ({ host, page }) => {
  test.setTimeout(120_000);
  // 125 memos in each of eight years, spread over their months.
  const years = Array.from({ length: 8 }, (_, i) => thisYear - i);
  await seedMemos(
    host,
    Array.from({ length: 1000 }, (_, i) => ({ name: `Day ${i + 1}`, ago: DAY, date: at(years[i % 8], Math.floor(i / 8) % 12, 1 + (i % 27)) })),
  );
  await host.open(page, "main");
  await chooseView(page, "Timeline");
  const scrubber = page.getByRole("navigation", { name: "Timeline" });
  await expect(scrubber.locator('[aria-current="true"]')).toContainText(String(thisYear));

  for (const year of [thisYear - 5, thisYear - 2, thisYear - 6]) {
    await scrubber.getByRole("button", { name: new RegExp(String(year)) }).click();
    // The jump ends with the year's section at the top of the area; the year before it ends
    // exactly there and must not count as in sight.
    await expect
      .poll(() =>
        page.evaluate((y) => {
          const area = document.querySelector<HTMLElement>(".node-list__view-area")!;
          const section = document.querySelector<HTMLElement>(`[data-year="${y}"]`)!;
          return Math.abs(section.getBoundingClientRect().top - area.getBoundingClientRect().top);
        }, year),
        { timeout: 30_000 },
      )
      .toBeLessThan(2);
    await expect(scrubber.locator('[aria-current="true"]')).toContainText(String(year));
  }
  await screenshot(page, "timeline-jump");
});

test("timeline: at 20,000 memos only rows near the view are drawn, and a jump marks the year at the top", async ({ host, page }) => {
  test.setTimeout(240_000);
  // 20,000 memos about three and a half hours apart: eight years, about 210 a month.
  const { scrubber, years } = await timelineOfMany(host, page, 20_000, 12_600);
  await expect(scrubber.locator('[aria-current="true"]')).toContainText(String(years[0]));
  await expect(page.locator(".node-timeline__year")).toHaveCount(years.length);
  const drawn = () => page.getByTestId("timeline-card").count();
  expect(await drawn()).toBeLessThan(1000);

  const areaTop = (year: number) =>
    page.evaluate((y) => {
      const area = document.querySelector<HTMLElement>(".node-list__view-area")!;
      const section = document.querySelector<HTMLElement>(`[data-year="${y}"]`)!;
      return Math.abs(section.getBoundingClientRect().top - area.getBoundingClientRect().top);
    }, year);
  // Far jumps, down and back up, over sections not drawn before (their heights estimated).
  for (const year of [years[5], years[1], years[years.length - 2], years[3]]) {
    await scrubber.getByRole("button", { name: new RegExp(String(year)) }).click();
    await expect.poll(() => areaTop(year), { timeout: 30_000 }).toBeLessThan(1);
    // It stays there, in every frame drawn: nothing measured later moves it.
    const { offsets } = await offsetsPerFrame(page, year, { ms: 300 });
    expect(offsets.filter((o) => Math.abs(o) >= 1), `offsets per frame: ${offsets.join(" ")}`).toEqual([]);
    expect(await areaTop(year)).toBeLessThan(1);
    await expect(scrubber.locator('[aria-current="true"]')).toContainText(String(year));
    await expect(page.getByTestId(`timeline-year-${year}`).locator(".node-timeline__numeral")).toBeInViewport();
    expect(await drawn()).toBeLessThan(1000);
  }
  await screenshot(page, "timeline-20k");

  // A card far down is chosen and its preview card is held at the top while scrolling on.
  const card = page.getByTestId("timeline-card").nth(6);
  const name = (await card.getAttribute("aria-label"))!.replace(/^Open /, "");
  await card.click();
  await expect(page.getByTestId("preview-card")).toContainText(name);
  await page.evaluate(() => document.querySelector<HTMLElement>(".node-list__view-area")!.scrollBy(0, 3000));
  await expect(page.getByTestId("preview-card")).toBeInViewport();
  await screenshot(page, "timeline-20k-preview");
});

test("timeline: a year's section at the top stays there while the rows above it are drawn and measured", async ({ host, page }) => {
  test.setTimeout(120_000);
  // 3,000 memos a day apart: eight years, of which only the rows near the view are drawn.
  const { scrubber, years } = await timelineOfMany(host, page, 3_000, 86_400);

  // One step down to where a far year starts by the heights known so far: the last rows of the
  // year above are drawn then and come out smaller than their estimate.
  const { offsets, above } = await offsetsPerFrame(page, years[4], { scrollThere: true, ms: 1000 });
  expect(above.after, "the year above was measured meanwhile").not.toBe(above.before);
  expect(offsets.filter((o) => Math.abs(o) >= 1), `offsets per frame: ${offsets.join(" ")}`).toEqual([]);
  await expect(page.getByTestId(`timeline-year-${years[4]}`).locator(".node-timeline__numeral")).toBeInViewport();
  await expect(scrubber.locator('[aria-current="true"]')).toContainText(String(years[4]));
});

test("timeline: a workspace without dated memos says so", async ({ host, page }) => {
  await seedMemos(host, [{ name: "Undated", ago: DAY }]);
  await host.open(page, "main");
  await chooseView(page, "Timeline");
  await expect(page.getByTestId("timeline-empty")).toHaveText("No memos with a date to display on the timeline.");
  await screenshot(page, "timeline-empty");
});

const GRAPH_MEMOS: SeedMemo[] = [
  { name: "Hub memo", ago: DAY, tags: ["travel"], note: "Where the links meet." },
  { name: "Left leaf", ago: DAY, tags: ["music"] },
  { name: "Right leaf", ago: DAY },
  { name: "Far memo", ago: DAY, tags: ["travel"] },
  { name: "Loner", ago: DAY },
];
const GRAPH_LINKS: [string, string][] = [
  ["Hub memo", "Left leaf"],
  ["Right leaf", "Hub memo"],
  ["Left leaf", "Far memo"],
];

/** The middle of the graph's surface, where the focus memo sits. */
async function middleOf(page: Page) {
  const box = (await page.getByTestId("graph-surface").boundingBox())!;
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

test("graph: the focus memo in the middle, select, drag to pin, release, open", async ({ host, page }) => {
  const ids = await seedMemos(host, GRAPH_MEMOS, TAGS);
  await seedLinks(host, ids, GRAPH_LINKS);
  await host.open(page, "main");

  // Focus through the list's memo menu, then to the graph.
  await page.getByRole("button", { name: "Open Hub memo" }).click({ button: "right" });
  await page.getByRole("menuitem", { name: "Focus on neighbourhood" }).click();
  await chooseView(page, "Graph");
  await expect(page.getByTestId("graph-view")).toHaveAttribute("data-ready", "true", { timeout: 20_000 });

  const mid = await middleOf(page);
  await page.mouse.click(mid.x, mid.y);
  const card = page.getByTestId("preview-card");
  await expect(card).toContainText("Hub memo");
  await expect(card).toContainText("2 links");
  await expect(card.getByRole("button", { name: "Focus" })).toHaveCount(0);
  await expect(card.getByRole("button", { name: "Expand" })).toBeVisible();
  await screenshot(page, "graph-focus-selected");
  // Escape clears the selection.
  await page.keyboard.press("Escape");
  await expect(card).toBeHidden();

  // A drag moves the memo and pins it; the click that ends it selects nothing.
  await page.mouse.move(mid.x, mid.y);
  await page.mouse.down();
  await page.mouse.move(mid.x + 40, mid.y + 30, { steps: 6 });
  await page.mouse.move(mid.x + 120, mid.y + 90, { steps: 6 });
  await page.mouse.up();
  await expect(card).toBeHidden();
  await page.mouse.click(mid.x + 120, mid.y + 90, { button: "right" });
  const menu = page.getByRole("menu");
  await expect(menu.getByRole("menuitem", { name: "Release position" })).toBeVisible();
  await expect(menu.getByRole("menuitem", { name: "Focus on neighbourhood" })).toHaveCount(0);
  await screenshot(page, "graph-menu");
  await menu.getByRole("menuitem", { name: "Release position" }).click();

  // A double click opens the memo under the pointer.
  await page.waitForTimeout(1500);
  const again = await middleOf(page);
  await page.mouse.dblclick(again.x, again.y);
  await expect(page.getByTestId("memo-detail")).toBeVisible();
});

test("graph: the keyboard chooses memos on the surface, opens the menu and the memo", async ({ host, page }) => {
  test.setTimeout(120_000);
  const ids = await seedMemos(host, GRAPH_MEMOS, TAGS);
  await seedLinks(host, ids, GRAPH_LINKS);
  await host.open(page, "main");
  await page.getByRole("button", { name: "Open Hub memo" }).click({ button: "right" });
  await page.getByRole("menuitem", { name: "Focus on neighbourhood" }).click();
  await chooseView(page, "Graph");
  await expect(page.getByTestId("graph-view")).toHaveAttribute("data-ready", "true", { timeout: 20_000 });
  await page.waitForTimeout(1500);

  // The first arrow chooses the memo nearest the middle: the focus memo.
  await page.getByTestId("graph-surface").focus();
  await page.keyboard.press("ArrowDown");
  const card = page.getByTestId("preview-card");
  await expect(card).toContainText("Hub memo");
  // From it, the arrows lead to the memos lying that way: its neighbours around it.
  const names = new Set<string>();
  for (const key of ["ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown"]) {
    await page.keyboard.press("Escape");
    await expect(card).toBeHidden();
    await page.keyboard.press("ArrowUp");
    await expect(card.locator(".node-preview-card__name")).toHaveText("Hub memo");
    await page.keyboard.press(key);
    names.add((await card.locator(".node-preview-card__name").textContent()) ?? "");
  }
  names.delete("Hub memo");
  expect(names.size).toBeGreaterThan(1);
  await page.keyboard.press("Escape");

  await page.keyboard.press("ArrowDown");
  await expect(card).toContainText("Hub memo");
  await page.keyboard.press("Shift+F10");
  const menu = page.getByRole("menu");
  await expect(menu).toContainText("Hub memo");
  await expect(menu.getByRole("menuitem", { name: "Open" })).toBeVisible();
  await page.keyboard.press("Escape");
  await expect(menu).toBeHidden();
  await page.getByTestId("graph-surface").focus();
  await page.keyboard.press("Enter");
  await expect(page.getByTestId("memo-detail")).toBeVisible();
  await expect(page.getByTestId("memo-detail")).toContainText("Where the links meet.");
});

test("graph: the whole workspace at first", async ({ host, page }) => {
  const ids = await seedMemos(host, GRAPH_MEMOS, TAGS);
  await seedLinks(host, ids, GRAPH_LINKS);
  await host.open(page, "main");
  await chooseView(page, "Graph");
  await expect(page.getByTestId("graph-view")).toHaveAttribute("data-ready", "true", { timeout: 20_000 });
  await screenshot(page, "graph");
});

test("graph: an empty workspace", async ({ host, page }) => {
  await host.open(page, "main");
  await chooseView(page, "Graph");
  await expect(page.getByTestId("memos-empty")).toBeVisible();
  await screenshot(page, "graph-empty");
});

const PLACES: SeedMemo[] = [
  { name: "Café de Flore", ago: DAY, tags: ["travel"], place: { label: "Paris", lat: 48.854, lng: 2.333 } },
  { name: "Half a place", ago: DAY, note: "A latitude only." },
  { name: "No place", ago: DAY },
];

test("map: located memos only, the counts, choosing and opening a memo", async ({ host, page }) => {
  const ids = await seedMemos(host, PLACES, TAGS);
  const sql = await Sql.open(host);
  await sql.run("UPDATE node SET location_lat = 10 WHERE id = ?", [ids["Half a place"]]);
  await host.open(page, "main");
  await chooseView(page, "Map");
  await expect(page.getByTestId("map-view")).toHaveAttribute("data-layers", "ready", { timeout: 20_000 });
  await expect(page.getByTestId("map-count")).toHaveText("1 place mapped");
  await screenshot(page, "map");

  // The one located memo is fitted into the middle of the map.
  const box = (await page.locator(".node-map__canvas").boundingBox())!;
  await idle(page);
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  const card = page.getByTestId("preview-card");
  await expect(card).toContainText("Café de Flore");
  await expect(card.getByRole("button", { name: "Expand" })).toHaveCount(0);
  await screenshot(page, "map-selected");
  await card.getByRole("button", { name: "Close" }).click();
  await expect(card).toBeHidden();
  await page.mouse.dblclick(box.x + box.width / 2, box.y + box.height / 2);
  await expect(page.getByTestId("memo-detail")).toBeVisible();
});

/** Twelve memos within a few kilometres of each other, and three far apart. */
const CROWD: SeedMemo[] = [
  ...Array.from({ length: 12 }, (_, i) => ({
    name: `Paris stop ${i + 1}`,
    ago: DAY,
    place: { label: "Paris", lat: 48.84 + (i % 4) * 0.01, lng: 2.31 + Math.floor(i / 4) * 0.012 },
  })),
  { name: "Tokyo tea", ago: DAY, tags: ["travel"], place: { label: "Tokyo", lat: 35.68, lng: 139.76 } },
  { name: "Harbour in Sydney", ago: DAY, tags: ["travel"], place: { label: "Sydney", lat: -33.86, lng: 151.21 } },
  { name: "New York walk", ago: DAY, place: { label: "New York", lat: 40.71, lng: -74.0 } },
  { name: "Half a place", ago: DAY },
];

/** What the live map draws, read from the view's element. */
function drawn(page: Page, layers: string[]) {
  return page.evaluate((layers) => {
    const el = document.querySelector(".node-map__canvas") as HTMLElement & { quenlowMap?: any };
    const map = el.quenlowMap;
    return {
      zoom: map.getZoom() as number,
      center: map.getCenter().toArray() as [number, number],
      loaded: map.isSourceLoaded("basemap") as boolean,
      features: map
        .queryRenderedFeatures(undefined, { layers })
        .map((f: any) => ({ layer: f.layer.id as string, props: f.properties as Record<string, unknown>, at: (f.geometry.type === "Point" ? ((p) => [p.x, p.y])(map.project(f.geometry.coordinates)) : [NaN, NaN]) as [number, number] })),
    };
  }, layers);
}

/** Waits until the map has finished drawing what it is moving to. */
async function idle(page: Page) {
  await page.evaluate(
    () =>
      new Promise<void>((done) => {
        const map = (document.querySelector(".node-map__canvas") as HTMLElement & { quenlowMap?: any }).quenlowMap;
        if (map.loaded() && !map.isMoving()) return requestAnimationFrame(() => done());
        map.once("idle", () => done());
      }),
  );
}

test("map: the embedded world map with no network; 12 close memos cluster as 12, a click splits them; untagged colour", async ({ host, page }) => {
  // Nothing may leave this computer: the basemap, its glyphs and sprite come from the host.
  const outside: string[] = [];
  await page.route(/^(?!http:\/\/127\.0\.0\.1)/, (route) => {
    outside.push(route.request().url());
    return route.abort();
  });
  const ids = await seedMemos(host, CROWD, TAGS);
  const sql = await Sql.open(host);
  await sql.run("UPDATE node SET location_lat = 10 WHERE id = ?", [ids["Half a place"]]);
  await host.open(page, "main");
  await chooseView(page, "Map");
  await expect(page.getByTestId("map-view")).toHaveAttribute("data-layers", "ready", { timeout: 20_000 });
  // The memo with a latitude and no longitude is not on the map.
  await expect(page.getByTestId("map-count")).toHaveText("15 places mapped");
  await idle(page);

  const first = await drawn(page, ["memo-clusters", "memo-cluster-count", "memo-unclustered", "places_country", "places_locality", "water", "earth"]);
  expect(first.loaded).toBe(true);
  await expect(page.getByTestId("map-offline")).toHaveCount(0);
  // The basemap draws land, sea and labels (the glyph ranges answered).
  const layersDrawn = new Set(first.features.map((f) => f.layer));
  for (const layer of ["earth", "water", "places_country"]) expect(layersDrawn, layer).toContain(layer);
  const clusters = first.features.filter((f) => f.layer === "memo-clusters");
  expect(clusters.map((c) => c.props.point_count)).toEqual([12]);
  expect(first.features.filter((f) => f.layer === "memo-cluster-count").map((f) => String(f.props.point_count_abbreviated))).toEqual(["12"]);
  const singles = Object.fromEntries(
    first.features.filter((f) => f.layer === "memo-unclustered").map((f) => [f.props.id as string, f.props.color]),
  );
  expect(singles).toEqual({ [ids["Tokyo tea"]]: "#3b82f6", [ids["Harbour in Sydney"]]: "#3b82f6", [ids["New York walk"]]: "#6366f1" });
  await screenshot(page, "map-cluster");

  // A click on the cluster eases the map to the zoom where it splits.
  const box = (await page.locator(".node-map__canvas").boundingBox())!;
  const [cx, cy] = clusters[0].at;
  await page.mouse.click(box.x + cx, box.y + cy);
  await expect.poll(async () => (await drawn(page, [])).zoom).toBeGreaterThan(first.zoom + 1);
  await idle(page);
  const split = await drawn(page, ["memo-clusters", "memo-unclustered"]);
  const counts = split.features.filter((f) => f.layer === "memo-clusters").map((f) => Number(f.props.point_count));
  const parisSingles = split.features.filter((f) => f.layer === "memo-unclustered" && String(f.props.color) === "#6366f1").length;
  expect(counts.every((n) => n < 12)).toBe(true);
  expect(counts.length + parisSingles).toBeGreaterThan(1);
  await screenshot(page, "map-split");
  expect(outside).toEqual([]);
});

test("map: changing the filter refits to the memos left; with none left the map stays and says so", async ({ host, page }) => {
  await seedMemos(host, CROWD, TAGS);
  await host.open(page, "main");
  await chooseView(page, "Map");
  await expect(page.getByTestId("map-view")).toHaveAttribute("data-layers", "ready", { timeout: 20_000 });
  await idle(page);
  const world = await drawn(page, []);
  expect(world.zoom).toBeLessThan(3);

  await page.getByTestId("memo-search").fill("Tokyo");
  await expect(page.getByTestId("map-count")).toHaveText("1 place mapped");
  await idle(page);
  const tokyo = await drawn(page, []);
  expect(tokyo.zoom).toBeCloseTo(12, 5);
  expect(tokyo.center[0]).toBeCloseTo(139.76, 1);
  expect(tokyo.center[1]).toBeCloseTo(35.68, 1);

  await page.getByTestId("memo-search").fill("Paris stop");
  await expect(page.getByTestId("map-count")).toHaveText("12 places mapped");
  await idle(page);
  const paris = await drawn(page, []);
  expect(paris.center[0]).toBeCloseTo(2.322, 1);
  expect(paris.center[1]).toBeCloseTo(48.855, 1);
  expect(paris.zoom).toBeGreaterThan(9);
  expect(paris.zoom).toBeLessThanOrEqual(12);
  await screenshot(page, "map-refit");

  // Only the memo without a place is left: the map stays where it was.
  await page.getByTestId("memo-search").fill("Half a place");
  await expect(page.getByTestId("map-empty")).toHaveText("No memos with a location to display on the map.");
  await idle(page);
  const still = await drawn(page, []);
  expect(still.zoom).toBeCloseTo(paris.zoom, 5);
  expect(still.center).toEqual(paris.center);
});

test("map: an unreachable tile server turns the map offline", async ({ host, page }) => {
  await page.route("**/planet.pmtiles", (route) => route.abort("connectionrefused"));
  await seedMemos(host, PLACES, TAGS);
  await host.open(page, "main");
  await chooseView(page, "Map");
  await expect(page.getByTestId("map-offline")).toHaveText(
    "The map works only while you're online. Reconnect to see your places.",
    { timeout: 20_000 },
  );
  // The memos are still there to choose.
  await expect(page.getByTestId("map-view")).toHaveAttribute("data-layers", "ready");
  await screenshot(page, "map-offline");
});

/** Two places in one city: the map opens onto the city, deeper than the built-in archive goes. */
const LISBON: SeedMemo[] = [
  { name: "Tram 28", ago: DAY, tags: ["travel"], place: { label: "Lisbon", lat: 38.7139, lng: -9.1334 } },
  { name: "Pastry shop", ago: DAY, place: { label: "Lisbon", lat: 38.6976, lng: -9.2063 } },
];

test("map: one city past the built-in archive's depth still draws land, sea and the city's name", async ({ host, page }) => {
  // Four zooms drawn by the software renderer.
  test.setTimeout(180_000);
  await seedMemos(host, LISBON, TAGS);
  await host.open(page, "main");
  await chooseView(page, "Map");
  await expect(page.getByTestId("map-view")).toHaveAttribute("data-layers", "ready", { timeout: 20_000 });
  await expect(page.getByTestId("map-count")).toHaveText("2 places mapped");
  await idle(page);
  const fitted = await drawn(page, []);
  expect(fitted.zoom).toBeGreaterThan(11);
  expect(fitted.zoom).toBeLessThanOrEqual(12);
  // The archive's coast is coarse: the city's centre lies in its estuary, inland is its land.
  const jump = (zoom: number, center: [number, number]) =>
    page.evaluate(
      ([zoom, center]) => (document.querySelector(".node-map__canvas") as HTMLElement & { quenlowMap?: any }).quenlowMap.jumpTo({ zoom, center }),
      [zoom, center] as const,
    );
  for (const zoom of [12, 14, 15]) {
    await jump(zoom, [-9.1334, 38.7139]);
    await idle(page);
    if (zoom !== 15) await screenshot(page, `map-city-z${zoom}`);
    const city = await drawn(page, ["water", "places_locality"]);
    expect(city.loaded, `z${zoom}`).toBe(true);
    expect(new Set(city.features.map((f) => f.layer)), `z${zoom}`).toContain("water");
    expect(city.features.filter((f) => f.layer === "places_locality").map((f) => f.props.name), `z${zoom}`).toContain("Lisbon");
  }
  await jump(15, [-8.5, 39.5]);
  await idle(page);
  expect(new Set((await drawn(page, ["earth"])).features.map((f) => f.layer))).toContain("earth");
});
