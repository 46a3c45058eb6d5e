// Self-update through the real host under the production identifier. This build carries no
// update signing key, so the host refuses every check: the launch check stays silent and a
// check by hand says why.
import { test, expect, withReadyWorkspace } from "./harness";

test.use({ hostOptions: { ...withReadyWorkspace(), identifier: "com.quenlow.app" } });

test("a build without a signing key offers no update and the Updates section says why", async ({ host, page }) => {
  await host.open(page, "main");
  expect(await page.evaluate(() => window.__QUENLOW__!.invoke("updater_enabled"))).toBe(true);
  await page.getByTestId("nav-settings").click();
  const section = page.locator("#settings-updates");
  await expect(section).toBeVisible();
  // The silent check at launch failed: the section shows its alert, the banner nothing.
  await expect(section.getByRole("alert")).toContainText("Couldn't check for updates. Check your internet connection and try again.");
  await expect(page.getByTestId("update-banner")).toHaveCount(0);

  await section.getByRole("button", { name: "Check for updates" }).click();
  await expect(section.getByRole("alert")).toContainText("Updates are not set up in this build: it has no update signing key");
  await expect(section).toContainText(/Quenlow \d+\.\d+\.\d+/);
  await section.scrollIntoViewIfNeeded();
  await page.screenshot({ path: "../tests/e2e/artifacts/update-section.png" });
});
