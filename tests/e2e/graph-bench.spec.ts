// The graph benchmark page, served from the embedded assets like any page: the renderer draws
// generated graphs over WebGL (software GL here) and the overlay reports what it drew.
import { test, expect } from "./harness";
import type { Page } from "@playwright/test";

async function openBench(page: Page, baseUrl: string, query: string): Promise<void> {
  await page.goto(`${baseUrl}/graph-bench/index.html${query}`);
}

/** The overlay's statistics as a map from line label to value. */
async function stats(page: Page): Promise<Record<string, string>> {
  const text = (await page.locator(".graph-bench__stats").textContent()) ?? "";
  const out: Record<string, string> = {};
  for (const line of text.split("\n")) {
    const m = /^(FPS|nodes|edges|visible nodes|visible edges|visible labels|zoom|renderer) +(.*)$/.exec(line);
    if (m) out[m[1]] = m[2];
  }
  return out;
}

test.use({ viewport: { width: 1200, height: 800 } });

test("draws 1,000 generated memos by default with WebGL", async ({ host, page }) => {
  const errors: string[] = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await openBench(page, host.baseUrl, "");
  await expect(page.locator(".graph-bench__stats")).toContainText("renderer WebGL", { timeout: 30_000 });
  const s = await stats(page);
  expect(s).toMatchObject({
    nodes: "1000",
    edges: "1300",
    "visible nodes": "1000",
    "visible edges": "1300",
    "visible labels": "700",
    renderer: "WebGL",
  });
  expect(s.zoom).toMatch(/^\d+\.\d\dx$/);
  expect(s.FPS).toMatch(/^ *\d+ \(\d+\.\d ms\)$/);
  await expect(page.locator(".graph-bench__error")).toHaveCount(0);
  expect(errors).toEqual([]);

  // The overlay's controls.
  const choice = page.locator(".graph-bench__count");
  await expect(choice.locator("option")).toHaveText(["1000", "5000", "10000", "20000"]);
  await expect(choice).toHaveValue("1000");
  await expect(page.getByLabel("animate (jitter)")).not.toBeChecked();
  await expect(page.getByLabel("colour borders by community")).not.toBeChecked();
  await expect(page.getByText("drag = pan · wheel = zoom")).toBeVisible();
});

test.describe("the memo count", () => {
  for (const [query, nodes] of [
    ["?n=abc", "1000"],
    ["?n=1", "1"],
    ["?n=0", "1"],
  ] as const) {
    test(`${query} gives ${nodes}`, async ({ host, page }) => {
      await openBench(page, host.baseUrl, query);
      await expect(page.locator(".graph-bench__stats")).toContainText(`nodes ${nodes}\n`, { timeout: 30_000 });
    });
  }

  test("n=1 draws one memo and no link", async ({ host, page }) => {
    await openBench(page, host.baseUrl, "?n=1");
    await expect(page.locator(".graph-bench__stats")).toContainText("renderer WebGL", { timeout: 30_000 });
    expect(await stats(page)).toMatchObject({ nodes: "1", edges: "0", "visible nodes": "1", "visible edges": "0" });
    // A count outside the choices selects none of them.
    await expect(page.locator(".graph-bench__count")).toHaveValue("");
  });

  test("n=50000 is limited to 20,000", async ({ host, page }) => {
    test.setTimeout(120_000);
    await openBench(page, host.baseUrl, "?n=50000");
    await expect(page.locator(".graph-bench__stats")).toContainText("nodes 20000", { timeout: 90_000 });
    expect(await stats(page)).toMatchObject({ edges: "26000", "visible nodes": "20000", renderer: "WebGL" });
  });

  test("choosing another count draws a new graph", async ({ host, page }) => {
    await openBench(page, host.baseUrl, "");
    await expect(page.locator(".graph-bench__stats")).toContainText("nodes 1000", { timeout: 30_000 });
    await page.locator(".graph-bench__count").selectOption("5000");
    await expect(page.locator(".graph-bench__stats")).toContainText("nodes 5000", { timeout: 60_000 });
    await expect(page.locator(".graph-bench__stats")).toContainText("edges 6500");
  });
});

test("wheel zoom changes the zoom line and hides labels when zoomed far out", async ({ host, page }) => {
  await openBench(page, host.baseUrl, "");
  await expect(page.locator(".graph-bench__stats")).toContainText("visible labels 700", { timeout: 30_000 });
  await page.mouse.move(600, 400);
  for (let i = 0; i < 4; i++) await page.mouse.wheel(0, 600);
  // e^(−0.0015 · 2400) shrinks the zoom 36-fold, to the 0.05 floor: pills under 24 px, no labels.
  await expect(page.locator(".graph-bench__stats")).toContainText("zoom 0.05x", { timeout: 30_000 });
  await expect(page.locator(".graph-bench__stats")).toContainText("visible labels 0");
});
