// The Workspace section of Settings through the real host: a new location and back, a move
// that takes the memos along, the refusals, and the export card.
import { existsSync, mkdirSync, readdirSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "@playwright/test";
import { test, expect, withReadyWorkspace, type Host } from "./harness";
import { Sql } from "./memoSeed";

test.use({ viewport: { width: 1280, height: 832 }, hostOptions: withReadyWorkspace({ name: "Notes" }) });

const SCREENS = join(__dirname, "artifacts", "screens");
async function screenshot(page: Page, name: string): Promise<void> {
  if (!process.env.QUENLOW_SCREENSHOTS) return;
  mkdirSync(SCREENS, { recursive: true });
  await page.screenshot({ path: join(SCREENS, `workspace-${name}.png`), animations: "disabled" });
}

async function openSection(host: Host, page: Page) {
  await host.open(page, "main");
  await page.getByTestId("nav-settings").click();
  const section = page.locator("#settings-database");
  await expect(section.getByTestId("workspace-current")).toBeVisible();
  return section;
}

/** After a switch: waits for the host to name the new folder, then opens the section again. */
async function afterSwitch(host: Host, page: Page, path: string) {
  await expect.poll(async () => (await config(host)).activePath).toBe(path);
  await page.waitForTimeout(500);
  try {
    return await openSection(host, page);
  } catch (error) {
    // On a slow machine the page's own reload after the switch may come later still and
    // interrupt this navigation: open it once more after that reload.
    if (!String(error).includes("interrupted by another navigation")) throw error;
    await page.waitForLoadState("load");
    return openSection(host, page);
  }
}

async function config(host: Host) {
  return (await host.invoke("get_data_source_config")).ok as { activePath: string | null; knownPaths: string[] };
}

test("a new location is confirmed, switched to, and the old one switched back to", async ({ host, page }) => {
  const notes = join(host.home, "Notes");
  const fresh = join(host.home, "Fresh");
  mkdirSync(fresh);
  const section = await openSection(host, page);
  await expect(section.getByTestId("workspace-current")).toHaveText(notes);
  await expect(section.getByText("Local only")).toBeVisible();

  await host.post("dialog", [fresh]);
  await section.getByRole("button", { name: "Choose new location…" }).click();
  const confirm = section.getByTestId("workspace-confirm");
  await expect(confirm).toContainText("Choose new location");
  await expect(confirm).toContainText(fresh);
  await expect(confirm).toContainText("New workspace");
  await expect(confirm).toContainText("No existing workspace found in this folder. A new one will be created here.");
  await screenshot(page, "choose");
  await confirm.getByRole("button", { name: "Confirm" }).click();

  // The switch reloads the page on the new workspace.
  await afterSwitch(host, page, fresh);
  await expect(section.getByTestId("workspace-current")).toHaveText(fresh);
  expect(existsSync(join(fresh, "quenlow.db"))).toBe(true);
  const known = section.getByTestId("workspace-known");
  await expect(known.getByRole("listitem")).toHaveCount(2);
  await expect(known.getByRole("listitem").filter({ hasText: fresh })).toContainText("Active");
  await screenshot(page, "known");

  const old = known.getByRole("listitem").filter({ hasText: notes });
  await old.getByRole("button", { name: "Switch" }).click();
  await expect(confirm).toContainText("Switch workspace");
  await expect(confirm).toContainText("The app will switch to this workspace.");
  await confirm.getByRole("button", { name: "Confirm" }).click();
  await afterSwitch(host, page, notes);
  await expect(section.getByTestId("workspace-current")).toHaveText(notes);
  expect((await config(host)).activePath).toBe(notes);

  // Removing a known folder never touches its files.
  await known.getByRole("listitem").filter({ hasText: fresh }).getByRole("button", { name: "Remove" }).click();
  await expect(known.getByRole("listitem")).toHaveCount(1);
  expect((await config(host)).knownPaths).toEqual([notes]);
  expect(existsSync(join(fresh, "quenlow.db"))).toBe(true);

  // Choosing that folder again finds its workspace.
  await host.post("dialog", [fresh]);
  await section.getByRole("button", { name: "Choose new location…" }).click();
  await expect(confirm).toContainText("Existing workspace");
  await expect(confirm).toContainText("An existing Quenlow workspace was found in this folder. The app will switch to it.");
  await confirm.getByRole("button", { name: "Cancel" }).click();
  await expect(confirm).toHaveCount(0);
  expect((await config(host)).activePath).toBe(notes);
});

test("a move takes the memos along and leaves no database behind; a taken folder is refused first", async ({ host, page }) => {
  const notes = join(host.home, "Notes");
  const sql = await Sql.open(host);
  await sql.run("INSERT INTO node (id, name, created_at, updated_at) VALUES ('m1', 'Moved memo', 0, 0)");
  const taken = join(host.home, "Taken");
  mkdirSync(taken);
  expect((await host.invoke("switch_workspace", { path: taken })).err).toBeUndefined();
  expect((await host.invoke("switch_workspace", { path: notes })).err).toBeUndefined();

  const section = await openSection(host, page);
  await host.post("dialog", [taken]);
  await section.getByRole("button", { name: "Move to a new folder…" }).click();
  await expect(section.getByRole("alert")).toHaveText(
    "The selected folder already contains a Quenlow workspace. Choose an empty folder.",
  );
  await expect(section.getByTestId("workspace-confirm")).toHaveCount(0);

  const target = join(host.home, "Moved");
  mkdirSync(target);
  await host.post("dialog", [target]);
  await section.getByRole("button", { name: "Move to a new folder…" }).click();
  const confirm = section.getByTestId("workspace-confirm");
  await expect(confirm).toContainText("Move workspace");
  await expect(confirm).toContainText(`From${notes}`);
  await expect(confirm).toContainText(`To${target}`);
  await expect(confirm).toContainText("Your workspace will be copied to the new folder and the original will be removed.");
  await screenshot(page, "move");
  await confirm.getByRole("button", { name: "Move workspace" }).click();

  await afterSwitch(host, page, target);
  await expect(section.getByTestId("workspace-current")).toHaveText(target);
  expect(readdirSync(notes).filter((f) => f.startsWith("quenlow.db"))).toEqual([]);
  // The capture page opens the moved workspace too.
  const moved = await Sql.open(host);
  expect(await moved.rows("SELECT name FROM node WHERE id = 'm1'")).toEqual([{ name: "Moved memo" }]);
  expect(existsSync(join(target, "quenlow.db"))).toBe(true);
  await page.getByTestId("nav-nodes").click();
  await expect(page.getByTestId("memo-card").filter({ hasText: "Moved memo" })).toBeVisible();
});

test("the export card exports every memo", async ({ host, page }) => {
  const sql = await Sql.open(host);
  await sql.run("INSERT INTO node (id, name, created_at, updated_at) VALUES ('m1', 'Only memo', 0, 0)");
  const out = join(host.home, "Out");
  mkdirSync(out);
  const section = await openSection(host, page);
  const card = section.getByTestId("workspace-transfers");
  await expect(card).toContainText(
    "Export every memo as plain Markdown files (one per memo) into a folder you choose. Re-running the export into the same folder updates files in place.",
  );
  await host.post("dialog", [out]);
  await card.getByRole("button", { name: "Export all memos…" }).click();
  await expect(page.getByTestId("export-dialog")).toContainText("1 memo exported");
  expect(readdirSync(join(out, "quenlow-export"))).toEqual(["only-memo.md"]);
});

test("the sidebar's switcher names the folder, lists the known ones and switches", async ({ host, page }) => {
  const notes = join(host.home, "Notes");
  const other = join(host.home, "Other");
  mkdirSync(other);
  expect((await host.invoke("switch_workspace", { path: other })).err).toBeUndefined();
  expect((await host.invoke("switch_workspace", { path: notes })).err).toBeUndefined();
  await host.open(page, "main");
  const switcher = page.getByTestId("workspace-switcher");
  const button = switcher.getByRole("button", { name: /quenlow/ });
  await expect(button).toContainText("Notes");
  await button.click();
  await expect(button).toHaveAttribute("aria-expanded", "true");
  const items = switcher.getByRole("menuitem");
  await expect(items).toHaveText(["Notes●", "Other", "Manage in Settings…"]);
  await screenshot(page, "switcher");
  // Escape and a press outside close the menu.
  await page.keyboard.press("Escape");
  await expect(switcher.getByRole("menu")).toHaveCount(0);
  await expect(button).toHaveAttribute("aria-expanded", "false");
  await button.click();
  await expect(switcher.getByRole("menu")).toBeVisible();
  await page.mouse.click(900, 500);
  await expect(switcher.getByRole("menu")).toHaveCount(0);
  await button.click();
  await items.filter({ hasText: "Manage in Settings…" }).click();
  await expect(page.locator("#settings-database")).toBeVisible();
  await expect(switcher.getByRole("menu")).toHaveCount(0);

  await button.click();
  await items.filter({ hasText: "Other" }).click();
  await expect(button).toContainText("Other");
  expect((await config(host)).activePath).toBe(other);
});
