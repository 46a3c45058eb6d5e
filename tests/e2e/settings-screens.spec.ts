// Screenshots of the Settings page, the setup steps and the command palette through the real
// host, for a person to look at. Not part of the test run:
// QUENLOW_SCREENSHOTS=1 npx playwright test settings-screens (from ui/) writes them to
// tests/e2e/artifacts/screens/.
import { mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import { test, expect, settled, hostSql, withReadyWorkspace } from "./harness";

const OUT = resolve(__dirname, "artifacts", "screens");

test.skip(!process.env.QUENLOW_SCREENSHOTS, "screenshots only when QUENLOW_SCREENSHOTS is set");
test.use({ viewport: { width: 1280, height: 832 } });
test.setTimeout(240_000);

test.describe("with a workspace", () => {
  test.use({ hostOptions: withReadyWorkspace() });

  test("settings sections, the setup dialog and the palette", async ({ host, page }) => {
    mkdirSync(OUT, { recursive: true });
    const now = Math.floor(Date.now() / 1000);
    for (const [i, name] of ["Berlin trip ideas", "Old Berlin maps", "Reading list: distributed systems"].entries())
      await hostSql(host, "INSERT INTO node (id, name, note, created_at, updated_at) VALUES (?, ?, ?, ?, ?)", [
        `m${i}`,
        name,
        i === 2 ? "Papers and books, one a week, starting with the ones from Berlin." : null,
        now - i * 3600,
        now - i * 3600,
      ]);
    await host.open(page, "main");
    await page.getByTestId("nav-settings").click();
    await expect(page.getByTestId("settings-page")).toBeVisible();
    await settled(page);
    await page.screenshot({ path: join(OUT, "settings-top.png") });
    for (const key of ["shortcut", "startup", "vault", "mcp"]) {
      await page.getByTestId(`settings-tab-${key}`).click();
      await settled(page);
      await page.screenshot({ path: join(OUT, `settings-${key}.png`) });
    }
    // A refused registration, as the recorder shows it.
    await page.getByTestId("settings-tab-shortcut").click();
    await page.getByTestId("global-shortcut").getByRole("button", { name: "Record new" }).click();
    await page.keyboard.press("Control+Alt+Delete");
    await settled(page);
    await page.locator("#settings-shortcut").screenshot({ path: join(OUT, "settings-shortcut-recorder.png") });

    await page.getByTestId("settings-tab-setup").click();
    await page.getByRole("button", { name: "Reopen setup" }).click();
    await settled(page);
    await page.screenshot({ path: join(OUT, "setup-dialog-workspace.png") });
    await page.getByTestId("setup-next").click();
    await settled(page);
    await page.screenshot({ path: join(OUT, "setup-dialog-ai.png") });
    await page.getByTestId("setup-next").click();
    await settled(page);
    await page.screenshot({ path: join(OUT, "setup-dialog-capture.png") });
    await page.getByRole("button", { name: "Run a test capture" }).click();
    await expect(page.getByTestId("setup-test-result")).toBeVisible({ timeout: 10_000 });
    await settled(page);
    await page.screenshot({ path: join(OUT, "setup-dialog-capture-result.png") });
    await page.getByRole("button", { name: "Close setup" }).click();

    await page.getByTestId("nav-nodes").click();
    await page.keyboard.press("Control+KeyK");
    await expect(page.getByTestId("command-palette")).toBeVisible();
    await settled(page);
    await page.screenshot({ path: join(OUT, "palette-empty.png") });
    await page.keyboard.type("ber");
    await settled(page);
    await page.screenshot({ path: join(OUT, "palette-ber.png") });
  });
});

test.describe("a first launch", () => {
  test("the setup gate", async ({ host, page }) => {
    mkdirSync(OUT, { recursive: true });
    const folder = join(host.home, "Knowledge");
    mkdirSync(folder);
    await host.open(page, "main");
    await expect(page.getByTestId("setup-gate")).toBeVisible();
    await settled(page);
    await page.screenshot({ path: join(OUT, "setup-gate.png") });
    await host.post("dialog", [folder]);
    await page.getByRole("button", { name: "Choose folder…" }).click();
    await expect(page.getByTestId("setup-workspace-picked")).toBeVisible();
    await page.screenshot({ path: join(OUT, "setup-gate-picked.png") });
    await page.getByTestId("setup-next").click();
    await expect(page.getByTestId("setup-step-ai")).toBeVisible();
    await settled(page);
    await page.screenshot({ path: join(OUT, "setup-gate-ai.png") });
    await page.setViewportSize({ width: 600, height: 700 });
    await settled(page);
    await page.screenshot({ path: join(OUT, "setup-gate-narrow.png") });
  });
});
