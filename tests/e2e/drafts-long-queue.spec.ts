// The Drafts page with 2,000 drafts waiting: only the cards near the view are drawn, and the
// list still works as a whole, by pointer and by keyboard: the last draft is reached and
// approved, approving from the keyboard hands the focus to the card that takes its place, and
// Tab walks on past the cards first drawn.
import { randomUUID } from "node:crypto";
import { mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import type { Page } from "@playwright/test";
import { test, expect, hostSql, type Host } from "./harness";
import { proposedMemo } from "./mcpClient";
import { Sql, workspace } from "./memoSeed";

test.use({ viewport: { width: 1280, height: 832 }, hostOptions: workspace });

const SHOTS = resolve(__dirname, "artifacts", "screens");
const DRAFTS = 2_000;

const shot = async (page: Page, name: string) => {
  if (!process.env.QUENLOW_SCREENSHOTS) return;
  mkdirSync(SHOTS, { recursive: true });
  await page.screenshot({ path: join(SHOTS, name) });
};

/** Agent drafts "Draft 0" (newest) to "Draft 1999", each of two memos and a link. */
async function seedDrafts(host: Host): Promise<string[]> {
  const sql = await Sql.open(host);
  const type = randomUUID();
  await sql.run("INSERT INTO edge_type (id, name, color_hex) VALUES (?, 'about', '#f97316')", [type]);
  const now = Date.now();
  const items = Array.from({ length: DRAFTS }, (_, i) => ({
    id: randomUUID(),
    kind: "agent",
    label: `Draft ${i}`,
    agentName: "Helper",
    sourceNote: null,
    queuedAt: now - i * 1000,
    status: "success",
    draft: {
      proposedNodes: [proposedMemo("a", `Draft ${i}`, { isPrimary: true }), proposedMemo("b", `Source of draft ${i}`)],
      proposedEdges: [{ fromRef: { kind: "temp", tempId: "a" }, toRef: { kind: "temp", tempId: "b" }, edgeTypeId: type, rationale: null }],
      vocabularyGapLikely: false,
    },
  }));
  for (let i = 0; i < items.length; i += 100) {
    const chunk = items.slice(i, i + 100);
    await sql.run(
      `INSERT INTO draft_queue (id, payload, queued_at, updated_at) VALUES ${chunk.map(() => "(?, ?, ?, ?)").join(", ")}`,
      chunk.flatMap((item) => [item.id, JSON.stringify(item), item.queuedAt, now]),
    );
  }
  return items.map((item) => item.id);
}

async function openDrafts(host: Host, page: Page) {
  await host.open(page, "main");
  // The queue is read at launch: the sidebar counts every item once it is in.
  await expect(page.getByTestId("nav-drafts-badge")).toHaveText(String(DRAFTS), { timeout: 30_000 });
  await page.getByTestId("nav-drafts").click();
  await expect(page.getByTestId("draft-card").first()).toBeVisible();
}

const card = (page: Page, label: string) => page.getByTestId("draft-card").filter({ has: page.getByText(label, { exact: true }) });

/** The label of the card holding the keyboard focus, and what in it has the focus. */
const focusedCard = (page: Page) =>
  page.evaluate(() => {
    const active = document.activeElement as HTMLElement | null;
    const holder = active?.closest("[data-testid=draft-card]");
    return holder ? { label: holder.querySelector(".draft-queue-card__label")?.textContent, control: active!.getAttribute("aria-label") ?? active!.className } : null;
  });

async function memoCount(host: Host, name: string): Promise<number> {
  const rows = (await hostSql(host, "SELECT count(*) AS n FROM node WHERE name = ?", [name])) as { n: number }[];
  return rows[0].n;
}

async function queued(host: Host, id: string): Promise<boolean> {
  return ((await hostSql(host, "SELECT id FROM draft_queue WHERE id = ?", [id])) as unknown[]).length === 1;
}

test("2,000 drafts: a screenful is drawn, and the last draft is reached by scrolling and approved", async ({ host, page }) => {
  const ids = await seedDrafts(host);
  await openDrafts(host, page);
  const drawn = await page.getByTestId("draft-card").count();
  expect(drawn).toBeGreaterThan(10);
  expect(drawn).toBeLessThan(60);
  await shot(page, "drafts-2000.png");

  const list = page.getByTestId("drafts-page");
  await list.evaluate((el) => el.scrollTo(0, el.scrollHeight));
  // Cards drawn on the way are measured and move the end: scroll again once they are.
  await expect(card(page, `Draft ${DRAFTS - 1}`)).toBeVisible();
  await list.evaluate((el) => el.scrollTo(0, el.scrollHeight));
  await expect(card(page, `Draft ${DRAFTS - 1}`)).toBeInViewport();
  expect(await page.getByTestId("draft-card").count()).toBeLessThan(60);
  await shot(page, "drafts-2000-end.png");

  await card(page, `Draft ${DRAFTS - 1}`).getByRole("button", { name: "Approve draft" }).click();
  await expect(card(page, `Draft ${DRAFTS - 1}`)).toHaveCount(0);
  await expect(page.getByTestId("nav-drafts-badge")).toHaveText(String(DRAFTS - 1));
  expect(await memoCount(host, `Draft ${DRAFTS - 1}`)).toBe(1);
  expect(await queued(host, ids[DRAFTS - 1])).toBe(false);
  // The card above it is now the last, and the list ends with it.
  await list.evaluate((el) => el.scrollTo(0, el.scrollHeight));
  await expect(card(page, `Draft ${DRAFTS - 2}`)).toBeInViewport();

  // A discard at the end goes the same way.
  await card(page, `Draft ${DRAFTS - 2}`).getByRole("button", { name: "Discard draft" }).click();
  await expect(card(page, `Draft ${DRAFTS - 2}`)).toHaveCount(0);
  await expect(page.getByTestId("nav-drafts-badge")).toHaveText(String(DRAFTS - 2));
  await expect.poll(() => queued(host, ids[DRAFTS - 2])).toBe(false);
  expect(await memoCount(host, `Draft ${DRAFTS - 2}`)).toBe(0);
});

test("2,000 drafts by keyboard: approving hands the focus to the next card, Tab walks past the cards first drawn, and a focused card stays while scrolled away", async ({ host, page }) => {
  const ids = await seedDrafts(host);
  await openDrafts(host, page);

  // Approve "Draft 0" with the keys: its header, then Tab to discard and to approve.
  await card(page, "Draft 0").locator(".draft-queue-card__header").focus();
  await page.keyboard.press("Tab");
  await page.keyboard.press("Tab");
  expect(await focusedCard(page)).toEqual({ label: "Draft 0", control: "Approve draft" });
  await page.keyboard.press("Enter");
  await expect(card(page, "Draft 0")).toHaveCount(0);
  await expect.poll(() => focusedCard(page)).toEqual({ label: "Draft 1", control: "draft-queue-card__header" });
  await shot(page, "drafts-2000-focus-after-approve.png");
  await expect(page.getByTestId("nav-drafts-badge")).toHaveText(String(DRAFTS - 1));
  expect(await memoCount(host, "Draft 0")).toBe(1);
  expect(await queued(host, ids[0])).toBe(false);

  // And once more from where the focus landed: the discard this time.
  await page.keyboard.press("Tab");
  expect(await focusedCard(page)).toEqual({ label: "Draft 1", control: "Discard draft" });
  await page.keyboard.press("Enter");
  await expect(card(page, "Draft 1")).toHaveCount(0);
  await expect.poll(() => focusedCard(page)).toEqual({ label: "Draft 2", control: "draft-queue-card__header" });
  expect(await memoCount(host, "Draft 1")).toBe(0);

  // Tab walks on through 60 cards (three stops each), well past those drawn at first.
  for (let i = 0; i < 60 * 3; i++) await page.keyboard.press("Tab");
  expect(await focusedCard(page)).toEqual({ label: "Draft 62", control: "draft-queue-card__header" });
  await expect(card(page, "Draft 62")).toBeInViewport();
  // Shift+Tab walks back.
  for (let i = 0; i < 3; i++) await page.keyboard.press("Shift+Tab");
  expect(await focusedCard(page)).toEqual({ label: "Draft 61", control: "draft-queue-card__header" });

  // Scrolled far away, the focused card stays drawn with the focus in it; Enter still acts on it.
  const list = page.getByTestId("drafts-page");
  await list.evaluate((el) => el.scrollTo(0, el.scrollHeight / 2));
  await expect(card(page, "Draft 1000")).toBeVisible();
  expect(await focusedCard(page)).toEqual({ label: "Draft 61", control: "draft-queue-card__header" });
  await page.keyboard.press("Tab");
  await page.keyboard.press("Tab");
  await page.keyboard.press("Enter");
  await expect.poll(() => memoCount(host, "Draft 61")).toBe(1);
  await expect.poll(() => focusedCard(page)).toEqual({ label: "Draft 62", control: "draft-queue-card__header" });
});
