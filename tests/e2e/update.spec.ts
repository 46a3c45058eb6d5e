// Self-update through the real host under the production identifier. This build carries no
// update signing key, so it can install no update: it offers none, and Settings has no Updates
// section.
import { test, expect, withReadyWorkspace } from "./harness";

test.use({ hostOptions: { ...withReadyWorkspace(), identifier: "com.quenlow.app" } });

test("a build without a signing key offers no updates", async ({ host, page }) => {
  await host.open(page, "main");
  expect(await page.evaluate(() => window.__QUENLOW__!.invoke("updater_enabled"))).toBe(false);
  await page.getByTestId("nav-settings").click();
  await expect(page.locator("#settings-mcp")).toBeVisible();
  await expect(page.locator("#settings-updates")).toHaveCount(0);
  await expect(page.getByRole("button", { name: "Updates", exact: true })).toHaveCount(0);
  await expect(page.getByText("Couldn't check for updates")).toHaveCount(0);
  await expect(page.getByTestId("update-banner")).toHaveCount(0);
  // The updater itself refuses as well.
  expect(JSON.stringify((await host.invoke("plugin:updater|check")).err)).toContain("Updates are not offered by this build");
});
