// The memo browser through the real host: keyboard navigation, search, select mode with a
// bulk tag, and a bulk delete that fails half-way.
import { test, expect } from "./harness";
import { MIN, SAMPLE, SAMPLE_TAGS, Sql, seedMemos, workspace } from "./memoSeed";

test.use({ viewport: { width: 1280, height: 832 }, hostOptions: workspace });

test("moves through the list with the configured keys and opens the highlighted memo", async ({ host, page }) => {
  await seedMemos(host, SAMPLE, SAMPLE_TAGS);
  const sql = await Sql.open(host);
  await sql.run("INSERT INTO app_setting (key, value) VALUES ('listNavDownKey', 'n'), ('listNavUpKey', 'p')");
  await host.open(page, "main");

  // Without a filter the list shows the latest capture session under the overview. The
  // configured keys are read by the launch work, which the whole list's read follows.
  const cards = page.getByTestId("memo-card");
  await expect(cards).toHaveCount(4);
  await expect(page.getByTestId("memo-browser")).toHaveAttribute("data-list", "whole");
  await expect(page.getByTestId("session-pill")).toContainText("Latest capture");
  const focused = page.locator(".node-list-view__card--focused");

  await page.keyboard.press("n");
  await expect(focused).toHaveAccessibleName("Open Café de Flore");
  await page.keyboard.press("Shift+N");
  await expect(focused).toHaveAccessibleName("Open Crème brûlée recipe");
  await page.keyboard.press("j");
  await expect(focused).toHaveAccessibleName("Open Crème brûlée recipe");
  await page.keyboard.press("Control+n");
  await expect(focused).toHaveAccessibleName("Open Reading list: distributed systems");
  await page.keyboard.press("ArrowDown");
  await expect(focused).toHaveAccessibleName("Open Reading list: distributed systems");
  await page.keyboard.press("p");
  await page.keyboard.press("p");
  await expect(cards.nth(1)).toHaveClass(/--focused/);

  // A key typed into the search field filters; it does not move the highlight.
  await page.getByTestId("memo-search").click();
  await page.keyboard.press("n");
  await expect(page.getByTestId("memo-search")).toHaveValue("n");
  await expect(page.getByTestId("filter-stats")).toHaveText("6 of 7 memos");
  await expect(cards.nth(1)).toHaveClass(/--focused/);
  await expect(focused).toHaveAccessibleName("Open Zürich trip");

  await page.keyboard.press("Escape");
  await page.keyboard.press("Enter");
  await expect(page.getByTestId("memo-browser")).toBeHidden();
  await page.keyboard.press("Escape");
  // Back on the list, the filter and the highlight are as they were.
  await expect(page.getByTestId("memo-browser")).toBeVisible();
  await expect(page.getByTestId("memo-search")).toHaveValue("n");
  await expect(focused).toHaveAccessibleName("Open Zürich trip");
});

test("search ignores diacritics and case, and a committed query becomes a pill", async ({ host, page }) => {
  await seedMemos(host, SAMPLE, SAMPLE_TAGS);
  await host.open(page, "main");
  const cards = page.getByTestId("memo-card");
  const search = page.getByTestId("memo-search");
  await expect(cards).toHaveCount(4);

  await search.fill("creme brulee");
  await expect(cards).toHaveCount(1);
  await expect(cards.first()).toHaveAccessibleName("Open Crème brûlée recipe");
  await expect(page.getByTestId("filter-stats")).toHaveText("1 of 7 memos");

  await search.fill("ZURICH");
  await expect(cards).toHaveCount(1);
  await expect(cards.first()).toHaveAccessibleName("Open Zürich trip");

  await search.fill("Café");
  await expect(cards).toHaveCount(1);
  await search.fill("lamport");
  await expect(cards.first()).toHaveAccessibleName("Open Reading list: distributed systems");

  await search.press("Enter");
  await expect(search).toHaveValue("");
  const pill = page.getByTestId("filter-pill");
  await expect(pill).toContainText("Search:lamport");
  await page.getByRole("button", { name: "Negate Search filter" }).click();
  await expect(page.getByTestId("filter-stats")).toHaveText("6 of 7 memos");
  await page.getByRole("button", { name: "Remove Search filter" }).click();
  await expect(page.getByTestId("home-overview")).toBeVisible();
  await expect(cards).toHaveCount(4);

  await search.fill("nothing like this");
  await expect(page.getByTestId("memos-no-match")).toHaveText("No memos match the current filters.");
});

test("select mode with Control and Shift clicks, and a bulk tag", async ({ host, page }) => {
  await seedMemos(host, SAMPLE, SAMPLE_TAGS);
  await host.open(page, "main");
  const cards = page.getByTestId("memo-card");
  await expect(cards).toHaveCount(4);

  await cards.nth(0).click({ modifiers: ["Control"] });
  const panel = page.locator(".app__selection-slot").getByTestId("selection-panel");
  await expect(panel.getByTestId("selection-count")).toHaveText("1");
  await cards.nth(2).click({ modifiers: ["Shift"] });
  await expect(panel.getByTestId("selection-count")).toHaveText("3");
  await expect(page.getByRole("button", { name: "Select Crème brûlée recipe" })).toHaveAttribute("aria-pressed", "true");
  await expect(page.getByRole("button", { name: "Select Reading list: distributed systems" })).toHaveAttribute("aria-pressed", "false");

  await panel.getByRole("button", { name: "Add add" }).click();
  const picker = page.getByTestId("tag-picker");
  // The picker offers the tags that are on none of the selected memos.
  await picker.getByRole("textbox").fill("trav");
  await expect(picker.getByRole("option")).toHaveText(["Create “trav”"]);
  await picker.getByRole("textbox").fill("mus");
  await expect(picker.getByRole("option", { name: "music", exact: true })).toHaveAttribute("aria-selected", "true");
  await picker.getByRole("textbox").press("Enter");
  await expect(page.getByText("Added “music” to all 3 memos")).toBeVisible();
  await expect(picker.getByRole("textbox")).toHaveValue("");

  await picker.getByRole("textbox").fill("Weekend");
  await expect(picker.getByRole("option", { name: "Create “Weekend”" })).toBeVisible();
  await picker.getByRole("textbox").press("Enter");
  await expect(page.getByText("Added “Weekend” to all 3 memos")).toBeVisible();
  await page.keyboard.press("Escape");

  // Music is now on all three (solid); food on two of them (dashed, 2/3).
  await expect(panel.getByRole("button", { name: "Remove music from all selected" })).toBeVisible();
  await panel.getByRole("button", { name: "Remove food from 2 selected" }).click();
  await expect(page.getByText("Removed “food” from 2 memos")).toBeVisible();
  await expect(panel.getByText("dashed = on some of the 3")).toBeVisible();

  // The cards carry the new tags; Control-A takes the whole session; Escape leaves.
  await expect(cards.nth(1).getByTestId("tag-chip").filter({ hasText: "Weekend" })).toBeVisible();
  await page.locator(".node-list-view").click({ position: { x: 5, y: 5 } });
  await page.keyboard.press("Control+a");
  await expect(panel.getByTestId("selection-count")).toHaveText("4");
  await page.keyboard.press("Escape");
  await expect(page.getByTestId("selection-panel")).toHaveCount(0);
  await expect(cards.nth(0)).toHaveAccessibleName("Open Café de Flore");
});

test("a bulk delete that fails half-way keeps what is left selected and says why", async ({ host, page }) => {
  await seedMemos(host, SAMPLE, SAMPLE_TAGS);
  const sql = await Sql.open(host);
  await sql.run(
    "CREATE TRIGGER keep_recipe BEFORE DELETE ON node WHEN old.name = 'Crème brûlée recipe' BEGIN SELECT RAISE(ABORT, 'This memo is protected'); END",
  );
  await host.open(page, "main");
  const cards = page.getByTestId("memo-card");
  await expect(cards).toHaveCount(4);
  await expect(page.getByTestId("nav-nodes-count")).toHaveText("7");

  await page.keyboard.press("Control+a");
  const panel = page.getByTestId("selection-panel");
  await expect(panel.getByTestId("selection-count")).toHaveText("4");
  await panel.getByRole("button", { name: "Delete", exact: true }).click();
  await panel.getByRole("button", { name: "Delete 4" }).click();

  await expect(panel.getByTestId("bulk-error")).toContainText("This memo is protected");
  // The first memo went; the failing one and those after it stay, still selected.
  await expect(panel.getByTestId("selection-count")).toHaveText("3");
  await expect(page.getByRole("button", { name: "Select Café de Flore" })).toHaveCount(0);
  await expect(page.getByRole("button", { name: "Select Crème brûlée recipe" })).toHaveAttribute("aria-pressed", "true");
  await expect(page.getByTestId("nav-nodes-count")).toHaveText("6");
  const left = await sql.rows<{ name: string }>("SELECT name FROM node ORDER BY name");
  expect(left.map((r) => r.name)).not.toContain("Café de Flore");
  expect(left).toHaveLength(6);
});

test("the counts follow the vocabulary seeded at launch, however late it lands", async ({ host, page }) => {
  await seedMemos(host, [{ name: "First memo", ago: 60 }]);
  const sql = await Sql.open(host);
  const count = async () => (await sql.rows<{ n: number }>("SELECT count(*) AS n FROM tag"))[0].n;
  // A new workspace: the migrations left their five tags, the seeder adds two more.
  expect(await count()).toBe(5);
  // The seeder's first write reaches the host only after the browser has read the tags.
  await page.route("**/__ipc/invoke*", async (route) => {
    if (/insert into \\?"tag\\?"/i.test(route.request().postData() ?? "")) await new Promise((done) => setTimeout(done, 1500));
    await route.continue();
  });
  await host.open(page, "main");
  await expect(page.getByTestId("filter-stats")).toHaveText("1 memos · 5 tags");
  await expect(page.getByTestId("filter-stats")).toHaveText("1 memos · 7 tags");
  expect(await count()).toBe(7);
});

test("a New memo that fails says why in a toast and leaves the list as it was", async ({ host, page }) => {
  await seedMemos(host, SAMPLE, SAMPLE_TAGS);
  const sql = await Sql.open(host);
  await sql.run("CREATE TRIGGER refuse_new_memo BEFORE INSERT ON node BEGIN SELECT RAISE(ABORT, 'the disk is full'); END");
  await host.open(page, "main");
  await expect(page.getByTestId("memo-card")).toHaveCount(4);

  await page.getByTitle("Create a new memo").click();
  await expect(page.getByTestId("toast")).toContainText("the disk is full");
  await expect(page.getByTestId("memo-browser")).toBeVisible();
  expect(await sql.rows("SELECT count(*) AS n FROM node")).toEqual([{ n: SAMPLE.length }]);
});

test("the list paints its newest memos first and a search typed meanwhile gives the whole answer", async ({ host, page }) => {
  // 300 memos a minute apart: one capture session, one day's heading beyond the first read.
  const sql = await Sql.open(host);
  await sql.run(
    `INSERT INTO node (id, name, note, created_at, updated_at)
     WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 299)
     SELECT printf('00000000-0000-4000-8000-%012d', i),
            CASE WHEN i % 40 = 7 THEN 'Needle ' ELSE 'Memo ' END || i, 'Body ' || i,
            CAST(strftime('%s', 'now', 'start of day', '+12 hours') AS INTEGER) - i * 60,
            CAST(strftime('%s', 'now', 'start of day', '+12 hours') AS INTEGER) - i * 60
     FROM n`,
  );
  // The vocabulary of a new workspace is seeded already, so only the list's reads change it.
  await sql.run("INSERT INTO app_setting (key, value) VALUES ('defaultsSeeded', 'true')");
  // The read of every memo waits until the test lets it go.
  let release: () => void = () => {};
  const released = new Promise<void>((done) => (release = done));
  await page.route("**/__ipc/invoke*", async (route) => {
    const query = String((JSON.parse(route.request().postData() ?? "{}") as { args?: { query?: string } }).args?.query ?? "");
    if (/\(SELECT rowid FROM node ORDER BY name ASC, id ASC\)/.test(query)) await released;
    await route.continue();
  });
  await host.open(page, "main");
  const browser = page.getByTestId("memo-browser");
  await expect(browser).toHaveAttribute("data-list", "head");
  // The first screen counts the whole list.
  await expect(page.getByTestId("filter-stats")).toContainText("300 memos");
  await expect(page.getByTestId("day-heading").first()).toContainText("300 captured");
  await expect(page.getByTestId("home-overview")).toContainText("300");
  const firstScreen = await page.locator(".node-list__body").innerText();

  // A search while only the head is read waits for the rest rather than answer from the head.
  await page.getByTestId("memo-search").fill("needle");
  await expect(page.getByText("Loading…")).toBeVisible();
  await expect(page.getByTestId("memo-card")).toHaveCount(0);
  release();
  await expect(browser).toHaveAttribute("data-list", "whole");
  await expect(page.getByTestId("filter-stats")).toHaveText("8 of 300 memos");
  await expect(page.getByTestId("memo-card").first()).toHaveAccessibleName("Open Needle 7");

  // Without the search the first screen is what it was before the rest arrived.
  await page.getByRole("button", { name: "Clear search" }).click();
  await expect(page.getByTestId("home-overview")).toBeVisible();
  expect(await page.locator(".node-list__body").innerText()).toBe(firstScreen);
});

test("the list's read and a long read of JSON columns reach the page as the values the texts hold", async ({ host, page }) => {
  const names = ['Quote " and \\ back', "Line\u2028and paragraph\u2029apart", "Émoji 🦊 über </script>"];
  await seedMemos(host, names.map((name, i) => ({ name, ago: (i + 1) * MIN, note: `${name} noted`, terms: [name] })));
  await host.open(page, "main");
  await expect(page.getByTestId("memo-browser")).toHaveAttribute("data-list", "whole");
  await expect(page.getByTestId("memo-card")).toHaveCount(3);
  await expect(page.getByText('Quote " and \\ back', { exact: true })).toBeVisible();
  await expect(page.getByText("Émoji 🦊 über </script>", { exact: true })).toBeVisible();

  // From the page's own bridge: the same texts, exactly, and an answer of many megabytes.
  const got = await page.evaluate(async () => {
    const q = window.__QUENLOW__!;
    const db = await q.invoke("plugin:sql|load", { db: await q.invoke("get_db_connection_string") });
    const select = (query: string) => q.invoke("plugin:sql|select", { db, query, values: [], json: ["j"] }) as Promise<{ j: unknown }[]>;
    const [names] = await select("SELECT json_group_array(name) AS j FROM (SELECT name FROM node ORDER BY created_at DESC)");
    const [big] = await select(
      `WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 300000)
       SELECT json_group_array(json_array(x, 'q"\\' || x || char(8232, 233))) AS j FROM c`,
    );
    const list = big.j as [number, string][];
    const failed = await select("SELECT 'not json' AS j").then(
      () => "answered",
      (error: unknown) => error,
    );
    return { names: names.j, length: list.length, last: list.at(-1), failed };
  });
  expect(got).toEqual({
    names,
    length: 300_000,
    last: [300_000, 'q"\\300000\u2028é'],
    failed: 'column "j" holds no JSON text',
  });
});
