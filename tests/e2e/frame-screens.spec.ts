// Screenshots of the frame and the capture notice through the real host, for a person to
// look at. Not part of the test run: QUENLOW_SCREENSHOTS=1 npx playwright test frame-screens
// (from ui/) writes them to tests/e2e/artifacts/screens/.
import { mkdirSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { test, expect, settled, hostSql, type Host } from "./harness";

const OUT = resolve(__dirname, "artifacts", "screens");

test.skip(!process.env.QUENLOW_SCREENSHOTS, "screenshots only when QUENLOW_SCREENSHOTS is set");
test.use({
  viewport: { width: 1280, height: 832 },
  hostOptions: {
    prepare: ({ home, appData }) => {
      const folder = join(home, "Research notes");
      mkdirSync(folder, { recursive: true });
      mkdirSync(appData, { recursive: true });
      writeFileSync(
        join(appData, "config.json"),
        JSON.stringify({ activePath: folder, knownPaths: [folder], onboardingCompleted: true }, null, 2),
      );
    },
  },
});

async function seed(host: Host): Promise<void> {
  const now = Math.floor(Date.now() / 1000);
  const memos: [string, number][] = [
    ["Berlin trip ideas", 3 * 86400],
    ["Reading list: distributed systems", 42 * 60],
  ];
  for (const [i, [name, ago]] of memos.entries())
    await hostSql(host, "INSERT INTO node (id, name, created_at, updated_at) VALUES (?, ?, ?, ?)", [`m${i}`, name, now - ago, now - ago]);
}

test("frame, collapsed frame and the capture window", async ({ host, page, browser }) => {
  mkdirSync(OUT, { recursive: true });
  await seed(host);
  await host.open(page, "main");
  await expect(page.getByTestId("nav-nodes-count")).toHaveText("2");
  await settled(page);
  await page.screenshot({ path: join(OUT, "frame.png") });

  await page.getByRole("button", { name: "Collapse the sidebar" }).click();
  await settled(page);
  await page.screenshot({ path: join(OUT, "frame-collapsed.png") });
  await page.getByRole("button", { name: "Expand the sidebar" }).click();

  await page.keyboard.press("Tab");
  await page.keyboard.press("Tab");
  await page.screenshot({ path: join(OUT, "frame-focus.png") });

  const capture = await browser.newPage({ viewport: { width: 680, height: 200 } });
  await host.open(capture, "capture");
  await settled(capture);
  await capture.screenshot({ path: join(OUT, "capture.png") });
  await capture.close();
});

test.describe("without a workspace", () => {
  test.use({ hostOptions: {}, viewport: { width: 680, height: 200 } });
  test("capture notice", async ({ host, page }) => {
    mkdirSync(OUT, { recursive: true });
    await host.open(page, "capture");
    await expect(page.getByTestId("capture-notice")).toBeVisible();
    await settled(page);
    await page.screenshot({ path: join(OUT, "capture-notice.png") });
  });
});
