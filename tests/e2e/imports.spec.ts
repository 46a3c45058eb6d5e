// The two imports through the real host: the folder chooser's answers are queued with the
// headless host, the scans read real folders, and the memos land in the workspace database.
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "@playwright/test";
import { test, expect, hostSql, withReadyWorkspace, type Host } from "./harness";

test.use({ hostOptions: withReadyWorkspace() });

const SCREENS = join(__dirname, "artifacts", "screens");

/** For a person to look at: QUENLOW_SCREENSHOTS=1 writes the window to artifacts/screens/. */
async function shot(page: Page, name: string): Promise<void> {
  if (!process.env.QUENLOW_SCREENSHOTS) return;
  mkdirSync(SCREENS, { recursive: true });
  await page.screenshot({ path: join(SCREENS, `import-${name}.png`), animations: "disabled" });
}

function files(root: string, entries: Record<string, string>): void {
  for (const [rel, content] of Object.entries(entries)) {
    mkdirSync(join(root, rel, ".."), { recursive: true });
    writeFileSync(join(root, rel), content);
  }
}

async function openWorkspaceSettings(host: Host, page: Page): Promise<void> {
  await page.setViewportSize({ width: 1200, height: 800 });
  await host.open(page, "main");
  await page.getByTestId("nav-settings").click();
  await page.getByTestId("settings-tab-database").click();
}

/** The alpha of an element's computed background colour: 1 is opaque whatever lies behind it. */
async function backgroundAlpha(locator: import("@playwright/test").Locator): Promise<number> {
  const color = await locator.evaluate((el) => getComputedStyle(el).backgroundColor);
  const slash = /\/\s*([\d.]+%?)\s*\)$/.exec(color);
  if (slash) return slash[1].endsWith("%") ? parseFloat(slash[1]) / 100 : parseFloat(slash[1]);
  const rgba = /^rgba\([^,]+,[^,]+,[^,]+,\s*([\d.]+)\)$/.exec(color);
  return rgba ? parseFloat(rgba[1]) : 1;
}

async function memoNames(host: Host): Promise<string[]> {
  const rows = (await hostSql(host, "SELECT name FROM node ORDER BY name")) as { name: string }[];
  return rows.map((r) => r.name);
}

test("a Markdown vault: preview, import, and a second import finds nothing new", async ({ host, page }) => {
  const vault = join(host.home, "Vault");
  files(vault, {
    "Home.md": "---\ntags: [area/work]\ncreated: 2022-01-02\n---\nStart at [[Plan|the plan]] and [[plan#Steps]], [[Home]], ![[diagram.png]] #inbox\n",
    "projects/Plan.md": "Untagged plan linking [[projects/Home^top]].\n",
    "projects/Loose.md": "No tags, no links.\n",
    "diagram.png": "png",
    ".obsidian/workspace.md": "hidden",
  });
  await openWorkspaceSettings(host, page);

  await host.post("dialog", [[vault]]);
  await page.getByRole("button", { name: "Import a vault…" }).click();
  const dialog = page.locator(".markdown-import-modal");
  await expect(dialog.locator(".markdown-import-modal__title")).toHaveText("Import Markdown vault");
  await expect(page.getByTestId("markdown-import-stats")).toHaveText(
    "3 notes will become memos" + "3 tags (3 new)" + "2 links between notes",
  );
  await expect(dialog.getByText("Classify untagged notes with AI")).toBeVisible();
  // The panel hides the settings behind it even where the backdrop blur is not drawn.
  expect(await backgroundAlpha(dialog)).toBe(1);
  await expect(page.getByTestId("markdown-import-ai-estimate")).toHaveText(/^Estimated AI usage: about 2,0\d\d tokens across 1 batch\.$/);
  await shot(page, "vault-confirm");
  await dialog.getByRole("button", { name: "Import 3" }).click();
  await expect(dialog).toHaveCount(0);
  await expect(page.getByText("3 memos and 2 links added")).toBeVisible();
  expect(await memoNames(host)).toEqual(["Home", "Loose", "Plan"]);
  const tags = (await hostSql(
    host,
    "SELECT t.name FROM node_tag nt JOIN tag t ON t.id = nt.tag_id JOIN node n ON n.id = nt.node_id WHERE n.name = 'Home' ORDER BY t.name",
  )) as { name: string }[];
  expect(tags.map((t) => t.name)).toEqual(["area", "inbox", "work"]);

  await host.post("dialog", [[vault]]);
  await page.getByRole("button", { name: "Import a vault…" }).click();
  await expect(dialog.locator(".markdown-import-modal__help")).toHaveText("Every note in this folder is already imported.");
  await expect(dialog.getByRole("button", { name: "Import", exact: true })).toBeDisabled();
  await shot(page, "vault-nothing-new");
  await page.keyboard.press("Escape");
  await expect(dialog).toHaveCount(0);
});

test("a vault folder that is gone shows the scan's error", async ({ host, page }) => {
  await openWorkspaceSettings(host, page);
  await host.post("dialog", [[join(host.home, "nowhere")]]);
  await page.getByRole("button", { name: "Import a vault…" }).click();
  await expect(page.locator(".markdown-import-modal__error")).toHaveText(
    "Vault scan failed (scan_failed): No such file or directory",
  );
  await shot(page, "vault-error");
  await page.getByRole("button", { name: "Close" }).click();
  await expect(page.locator(".markdown-import-modal-overlay")).toHaveCount(0);
});

test("a folder with subfolders: the depth choice sets what is imported", async ({ host, page }) => {
  const folder = join(host.home, "Papers");
  files(folder, { "Report.PDF": "x", "a/Notes.txt": "x", "a/b/Deep.md": "x", ".hidden": "x" });
  await openWorkspaceSettings(host, page);

  await host.post("dialog", [[folder]]);
  await page.getByRole("button", { name: "Import a folder…" }).click();
  const dialog = page.locator(".folder-import-modal");
  await expect(dialog.locator(".folder-import-modal__help")).toHaveText(
    "3 files will each become a memo referencing the file in place. Choose how many levels of subfolders to include.",
  );
  const depth = dialog.locator(".folder-import-modal__depth-select");
  await expect(depth.locator("option")).toHaveText(["All levels", "This folder only", "1 level deep", "2 levels deep"]);
  await depth.selectOption({ label: "1 level deep" });
  await expect(dialog.getByRole("button", { name: "Import 2" })).toBeEnabled();
  expect(await backgroundAlpha(dialog)).toBe(1);
  await shot(page, "folder-confirm");
  await dialog.getByRole("button", { name: "Import 2" }).click();
  await expect(page.getByText("2 memos added")).toBeVisible();
  expect(await memoNames(host)).toEqual(["Notes", "Report"]);
  const paths = (await hostSql(host, "SELECT file_path FROM node ORDER BY name")) as { file_path: string }[];
  expect(paths.map((p) => p.file_path)).toEqual([join(folder, "a/Notes.txt"), join(folder, "Report.PDF")]);
});

test("a folder with files at its top only offers no depth choice", async ({ host, page }) => {
  const folder = join(host.home, "Flat");
  files(folder, { "one.txt": "x" });
  await openWorkspaceSettings(host, page);
  await host.post("dialog", [[folder]]);
  await page.getByRole("button", { name: "Import a folder…" }).click();
  const dialog = page.locator(".folder-import-modal");
  await expect(dialog.locator(".folder-import-modal__help")).toHaveText("1 file will each become a memo referencing the file in place.");
  await expect(dialog.locator(".folder-import-modal__depth")).toHaveCount(0);
  await dialog.getByRole("button", { name: "Cancel" }).click();
  await expect(dialog).toHaveCount(0);
  expect(await memoNames(host)).toEqual([]);
});

test("a folder handed to the AI becomes one queue item and no memos", async ({ host, page }) => {
  const folder = join(host.home, "Shots");
  files(folder, { "a.png": "x", "b.png": "x", "c/d.png": "x" });
  await openWorkspaceSettings(host, page);
  await host.post("dialog", [[folder]]);
  await page.getByRole("button", { name: "Import a folder…" }).click();
  const dialog = page.locator(".folder-import-modal");
  await dialog.getByRole("checkbox").check();
  await dialog.getByRole("button", { name: "Import 3" }).click();
  await expect(page.getByText("Classifying 3 files - review in Drafts")).toBeVisible();
  await expect
    .poll(async () =>
      ((await hostSql(host, "SELECT payload FROM draft_queue")) as { payload: string }[]).map((r) => {
        const item = JSON.parse(r.payload) as { kind: string; label: string; files: unknown[] };
        return [item.kind, item.label, item.files.length];
      }),
    )
    .toEqual([["folder-import", "Folder import · 3 files", 3]]);
  expect(await memoNames(host)).toEqual([]);
});

test("an imported file's memo opens, previews and reveals its file, and shows a deleted one as unavailable", async ({ host, page }) => {
  const folder = join(host.home, "Docs");
  files(folder, { "Plan.txt": "words" });
  await openWorkspaceSettings(host, page);
  await host.post("dialog", [[folder]]);
  await page.getByRole("button", { name: "Import a folder…" }).click();
  await page.locator(".folder-import-modal").getByRole("button", { name: "Import 1" }).click();
  await expect(page.getByText("1 memo added")).toBeVisible();

  await page.getByTestId("nav-nodes").click();
  await page.getByRole("button", { name: "Open Plan" }).click();
  const section = page.getByTestId("detail-file-section");
  await expect(section.getByRole("button")).toHaveText(["Open", "Preview", "Open with…", "Reveal", "Remove"]);
  await shot(page, "file-section");
  await section.getByRole("button", { name: "Open", exact: true }).click();
  await page.getByTestId("detail-file-quicklook").click();
  await section.getByRole("button", { name: "Reveal" }).click();
  const path = join(folder, "Plan.txt");
  await expect
    .poll(async () =>
      (await host.log()).filter((e) => String(e.call).startsWith("opener.")).map((e) => [e.call, e.path]),
    )
    .toEqual([
      ["opener.open_file", path],
      ["opener.preview_file", path],
      ["opener.reveal_item", path],
    ]);

  rmSync(path);
  await section.getByRole("button", { name: "Open", exact: true }).click();
  await expect(section.getByRole("button")).toHaveText(["Re-attach", "Remove"]);
  await expect(section.getByText("Unavailable")).toBeVisible();
  await shot(page, "file-section-unavailable");
});
