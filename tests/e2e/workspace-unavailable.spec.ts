// The window shown when the active workspace cannot be opened, through the real host: why,
// the known workspaces still there, locating the folder and starting a new workspace.
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "@playwright/test";
import { test, expect, type Host } from "./harness";

const SCREENS = join(__dirname, "artifacts", "screens");
async function screenshot(page: Page, name: string): Promise<void> {
  if (!process.env.QUENLOW_SCREENSHOTS) return;
  mkdirSync(SCREENS, { recursive: true });
  await page.screenshot({ path: join(SCREENS, `workspace-unavailable-${name}.png`), animations: "disabled" });
}

test.use({
  viewport: { width: 1100, height: 760 },
  hostOptions: {
    // The active folder is gone; of the other known folders one still holds a workspace.
    prepare: ({ home, appData }) => {
      const other = join(home, "Other");
      mkdirSync(other, { recursive: true });
      writeFileSync(join(other, "quenlow.db"), "");
      mkdirSync(appData, { recursive: true });
      const known = [join(home, "Gone"), other, join(home, "Also gone")];
      writeFileSync(join(appData, "config.json"), JSON.stringify({ activePath: known[0], knownPaths: known, onboardingCompleted: true }));
    },
  },
});

async function activePath(host: Host) {
  return ((await host.invoke("get_data_source_config")).ok as { activePath: string | null }).activePath;
}

test("explains, offers the workspaces still there, refuses a folder without one and starts a new one", async ({ host, page }) => {
  await host.open(page, "main");
  const view = page.getByTestId("workspace-unavailable");
  await expect(view.getByRole("heading", { name: "Workspace unavailable" })).toBeVisible();
  await expect(view).toContainText("Quenlow couldn't open the folder that holds your memos:");
  await expect(view.getByTestId("workspace-unavailable-path")).toHaveText(join(host.home, "Gone"));
  await expect(view).toContainText(
    "The folder may have been moved, renamed, or deleted, or it may be on a disk that isn't connected. Your data has not been changed: once the folder is reachable again, everything in it is intact.",
  );
  const others = view.getByTestId("workspace-unavailable-others");
  await expect(others).toContainText("Or switch to another workspace:");
  await expect(others.getByRole("button")).toHaveText([join(host.home, "Other")]);
  await screenshot(page, "view");

  const empty = join(host.home, "Empty");
  mkdirSync(empty);
  await host.post("dialog", [empty]);
  await view.getByRole("button", { name: "Locate the folder…" }).click();
  await expect(view.getByRole("alert")).toHaveText(
    'No Quenlow workspace was found in that folder. If your workspace folder still exists, pick it directly; to begin again instead, use "Start a new workspace".',
  );
  expect(await activePath(host)).toBe(join(host.home, "Gone"));
  expect(existsSync(join(empty, "quenlow.db"))).toBe(false);
  await screenshot(page, "not-found");

  await host.post("dialog", [empty]);
  await view.getByRole("button", { name: "Start a new workspace…" }).click();
  await expect.poll(() => activePath(host)).toBe(empty);
  await expect(page.getByTestId("nav-nodes")).toBeVisible();
  expect(existsSync(join(empty, "quenlow.db"))).toBe(true);
});

test("a failed switch re-enables the buttons and says why; another workspace opens", async ({ host, page }) => {
  const broken = join(host.home, "Broken");
  mkdirSync(broken);
  writeFileSync(join(broken, "quenlow.db"), "this is not a database, only some text that fills the header");
  await host.open(page, "main");
  const view = page.getByTestId("workspace-unavailable");
  await host.post("dialog", [broken]);
  await view.getByRole("button", { name: "Locate the folder…" }).click();
  await expect(view.getByRole("alert")).not.toBeEmpty();
  await expect(view.getByRole("button", { name: "Locate the folder…" })).toBeEnabled();
  expect(await activePath(host)).toBe(join(host.home, "Gone"));

  await view.getByRole("button", { name: join(host.home, "Other") }).click();
  await expect.poll(() => activePath(host)).toBe(join(host.home, "Other"));
  await expect(page.getByTestId("nav-nodes")).toBeVisible();
});

test.describe("when no other known workspace is left", () => {
  test.use({
    hostOptions: {
      prepare: ({ home, appData }) => {
        mkdirSync(appData, { recursive: true });
        const known = [join(home, "Gone"), join(home, "Also gone")];
        writeFileSync(join(appData, "config.json"), JSON.stringify({ activePath: known[0], knownPaths: known, onboardingCompleted: true }));
      },
    },
  });

  test("offers no list to switch to", async ({ host, page }) => {
    await host.open(page, "main");
    const view = page.getByTestId("workspace-unavailable");
    await expect(view.getByRole("button", { name: "Start a new workspace…" })).toBeVisible();
    await page.waitForTimeout(300);
    await expect(view.getByTestId("workspace-unavailable-others")).toHaveCount(0);
  });
});
