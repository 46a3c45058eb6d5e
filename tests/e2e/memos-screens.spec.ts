// Screenshots of the memo browser through the real host, for a person to look at. Not part
// of the test run: QUENLOW_SCREENSHOTS=1 npx playwright test memos-screens (from ui/) writes
// them to tests/e2e/artifacts/screens/ (or to QUENLOW_SCREENSHOTS_DIR).
import { mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import { test, expect, settled } from "./harness";
import { SAMPLE, SAMPLE_TAGS, seedMemos, workspace } from "./memoSeed";

const OUT = process.env.QUENLOW_SCREENSHOTS_DIR ?? resolve(__dirname, "artifacts", "screens");

test.skip(!process.env.QUENLOW_SCREENSHOTS, "screenshots only when QUENLOW_SCREENSHOTS is set");
test.use({ viewport: { width: 1280, height: 832 }, hostOptions: workspace });

test("empty list", async ({ host, page }) => {
  mkdirSync(OUT, { recursive: true });
  await host.open(page, "main");
  await expect(page.getByTestId("memos-empty")).toBeVisible();
  await settled(page);
  await page.screenshot({ path: join(OUT, "memos-empty.png") });
});

test("list, select mode and the filter bar", async ({ host, page }) => {
  mkdirSync(OUT, { recursive: true });
  await seedMemos(host, SAMPLE, SAMPLE_TAGS);
  await host.open(page, "main");
  await expect(page.getByTestId("memo-card").first()).toBeVisible();
  await settled(page);
  await page.screenshot({ path: join(OUT, "memos-home.png") });

  await page.keyboard.press("j");
  await page.keyboard.press("j");
  await page.screenshot({ path: join(OUT, "memos-highlight.png") });

  await page.getByTestId("memo-card").nth(0).click({ modifiers: ["Control"] });
  await page.getByTestId("memo-card").nth(2).click({ modifiers: ["Control"] });
  await settled(page);
  await page.screenshot({ path: join(OUT, "memos-select.png") });
  await page.getByRole("button", { name: "Add add" }).click();
  await settled(page);
  await page.screenshot({ path: join(OUT, "memos-select-picker.png") });
  await page.keyboard.press("Escape");
  await page.keyboard.press("Escape");

  await page.getByTestId("memo-search").fill("caf");
  await page.getByTestId("memo-search").press("Enter");
  await page.getByTestId("memo-search").press("Escape");
  await page.keyboard.press("f");
  await settled(page);
  await page.screenshot({ path: join(OUT, "memos-filter-menu.png") });
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("Enter");
  await settled(page);
  await page.screenshot({ path: join(OUT, "memos-filtered.png") });
  await page.keyboard.press("t");
  await settled(page);
  await page.screenshot({ path: join(OUT, "memos-filter-tags.png") });
  await page.keyboard.press("Escape");
  await page.keyboard.press("f");
  await page.getByRole("menuitem", { name: "In a date range…" }).click();
  await page.getByRole("button", { name: /15th/ }).first().click();
  await page.getByRole("button", { name: /20th/ }).first().click();
  await settled(page);
  await page.screenshot({ path: join(OUT, "memos-filter-date.png") });
  await page.getByRole("button", { name: "Done" }).click();
  await page.screenshot({ path: join(OUT, "memos-filter-date-pill.png") });
});

test("bulk error, link picker, memo menu and the inline panel", async ({ host, page }) => {
  mkdirSync(OUT, { recursive: true });
  await seedMemos(host, SAMPLE, SAMPLE_TAGS);
  const { Sql } = await import("./memoSeed");
  const sql = await Sql.open(host);
  await sql.run(
    "CREATE TRIGGER keep_recipe BEFORE DELETE ON node WHEN old.name = 'Crème brûlée recipe' BEGIN SELECT RAISE(ABORT, 'This memo is protected'); END",
  );
  await host.open(page, "main");
  await expect(page.getByTestId("memo-card").first()).toBeVisible();
  await page.getByTestId("memo-card").nth(3).click({ button: "right" });
  await settled(page);
  await page.screenshot({ path: join(OUT, "memos-context-menu.png") });
  await page.keyboard.press("Escape");

  await page.keyboard.press("Control+a");
  const panel = page.getByTestId("selection-panel");
  await panel.getByRole("button", { name: "Delete", exact: true }).click();
  await panel.getByRole("button", { name: "Delete 4" }).click();
  await expect(panel.getByTestId("bulk-error")).toBeVisible();
  await panel.getByRole("button", { name: "Link to…" }).click();
  await page.keyboard.type("rel");
  await settled(page);
  await page.screenshot({ path: join(OUT, "memos-bulk-error-link.png") });
  await page.keyboard.press("Enter");
  await settled(page);
  await page.screenshot({ path: join(OUT, "memos-link-target.png") });
  await page.keyboard.press("Escape");
  await page.keyboard.press("Escape");

  await page.getByRole("button", { name: "Collapse the sidebar" }).click();
  await settled(page);
  await page.getByTestId("memo-card").nth(0).click({ button: "right" });
  await settled(page);
  await page.screenshot({ path: join(OUT, "memos-inline-panel.png") });
});
