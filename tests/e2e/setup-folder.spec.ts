// The setup steps' texts that depend on what is there: the folder card of a folder with files of
// the user's, and the capture step's advice on the browser's debugging port.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test, expect, withReadyWorkspace } from "./harness";

test("a folder with files but no workspace is not called empty", async ({ host, page }) => {
  const full = join(host.home, "Documents");
  mkdirSync(full);
  writeFileSync(join(full, "taxes.pdf"), "%PDF");
  const empty = join(host.home, "Fresh");
  mkdirSync(empty);
  await host.open(page, "main");
  const picked = page.getByTestId("setup-workspace-picked");

  await host.post("dialog", [full]);
  await page.getByRole("button", { name: "Choose folder…" }).click();
  await expect(picked).toContainText("No workspace here yet - a new one will be created beside the files.");
  await expect(picked).not.toContainText("Empty folder");
  await expect(picked).toContainText("New workspace");
  await picked.screenshot({ path: "../tests/e2e/artifacts/setup-folder-beside-files.png" });

  await page.getByRole("button", { name: "Change" }).click();
  await host.post("dialog", [empty]);
  await page.getByRole("button", { name: "Choose folder…" }).click();
  await expect(picked).toContainText("Empty folder - a fresh workspace will be created here.");
});

test.describe("the capture step", () => {
  test.use({ hostOptions: withReadyWorkspace({ onboardingCompleted: false }) });

  test("says what a debugging port opens and advises a profile of its own", async ({ host, page }) => {
    await host.open(page, "main");
    await page.getByTestId("setup-stepper-capture").click();
    const step = page.getByTestId("setup-step-capture");
    await expect(step).toContainText("--remote-debugging-port=9222");
    await expect(step).toContainText(
      "Every program on this computer can then drive that browser with its cookies and signed-in sites, so give it a separate profile (its --user-data-dir option).",
    );
  });
});
