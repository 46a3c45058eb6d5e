// The Markdown export through the real host: the dialog's steps, a folder chosen through the
// host's folder dialog, and the files read back from disk with a YAML parser.
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { createHash } from "node:crypto";
import type { Page } from "@playwright/test";
import { parse as parseYaml } from "yaml";
import { test, expect, type Host } from "./harness";
import { SAMPLE, SAMPLE_TAGS, Sql, seedMemos, workspace } from "./memoSeed";

test.use({ viewport: { width: 1280, height: 832 }, hostOptions: workspace });

const SCREENS = join(__dirname, "artifacts", "screens");

/** For a person to look at: QUENLOW_SCREENSHOTS=1 writes the window to artifacts/screens/. */
async function screenshot(page: Page, name: string): Promise<void> {
  if (!process.env.QUENLOW_SCREENSHOTS) return;
  mkdirSync(SCREENS, { recursive: true });
  await page.screenshot({ path: join(SCREENS, `export-${name}.png`), animations: "disabled" });
}

// A 1×1 PNG.
const PNG = Buffer.from(
  "89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c4890000000d49444154789c6360f8cfc0f01f0005000201e2215bc40000000049454e44ae426082",
  "hex",
);

/** Puts the bytes into the image pool and records the image row; answers the hash. */
async function poolImage(host: Host, sql: Sql, bytes: Buffer): Promise<string> {
  const put = await host.invoke("image_put_plain", { bytes: Array.from(bytes), ext: "png" });
  const hash = (put.ok as { hash: string }).hash;
  await sql.run("INSERT OR IGNORE INTO image (hash, ext, byte_size, created_at) VALUES (?, 'png', ?, 0)", [hash, bytes.length]);
  return hash;
}

interface Parsed {
  front: Record<string, unknown>;
  body: string;
}

function readMemoFile(path: string): Parsed {
  const text = readFileSync(path, "utf8");
  const match = /^---\n([\s\S]*?)\n---\n([\s\S]*)$/.exec(text);
  expect(match, `front matter of ${path}`).not.toBeNull();
  return { front: parseYaml(match![1]) as Record<string, unknown>, body: match![2] };
}

/** The alpha of an element's computed background colour: 1 is opaque whatever lies behind it. */
async function backgroundAlpha(locator: import("@playwright/test").Locator): Promise<number> {
  const color = await locator.evaluate((el) => getComputedStyle(el).backgroundColor);
  const slash = /\/\s*([\d.]+%?)\s*\)$/.exec(color);
  if (slash) return slash[1].endsWith("%") ? parseFloat(slash[1]) / 100 : parseFloat(slash[1]);
  const rgba = /^rgba\([^,]+,[^,]+,[^,]+,\s*([\d.]+)\)$/.exec(color);
  return rgba ? parseFloat(rgba[1]) : 1;
}

async function exportDialog(page: Page) {
  const dialog = page.getByTestId("export-dialog");
  await expect(dialog).toBeVisible();
  return dialog;
}

test("a selection with images exports into the chosen folder and a second export updates in place", async ({ host, page }) => {
  const ids = await seedMemos(host, SAMPLE, SAMPLE_TAGS);
  const sql = await Sql.open(host);
  const cover = await poolImage(host, sql, PNG);
  const inNote = await poolImage(host, sql, Buffer.concat([PNG, Buffer.from([0])]));
  await sql.run("UPDATE node SET cover_image_hash = ?, note = ? WHERE id = ?", [
    cover,
    `Breakfast spot.\n\n![terrace](corvel-image://${inNote}.png)`,
    ids["Café de Flore"],
  ]);
  await sql.run("INSERT INTO edge_type (id, name, color_hex, created_at, updated_at) VALUES ('t1', 'served at', '#10b981', 0, 0)");
  await sql.run("INSERT INTO edge (id, from_node_id, to_node_id, edge_type_id, created_at, updated_at) VALUES ('e1', ?, ?, 't1', 0, 0)", [
    ids["Café de Flore"],
    ids["Crème brûlée recipe"],
  ]);
  const chosen = join(host.home, "Exports");
  mkdirSync(chosen);

  await host.open(page, "main");
  const cards = page.getByTestId("memo-card");
  await expect(cards).toHaveCount(4);
  await cards.nth(0).click({ modifiers: ["Control"] });
  await cards.nth(1).click({ modifiers: ["Control"] });
  const panel = page.locator(".app__selection-slot").getByTestId("selection-panel");
  await expect(panel.getByTestId("selection-count")).toHaveText("2");
  await host.post("dialog", [chosen]);
  await panel.getByRole("button", { name: "Export", exact: true }).click();

  // With one target there is no choice to make: the folder chooser opens at once.
  const dialog = await exportDialog(page);
  await expect(dialog.getByRole("heading")).toHaveText("Export complete");
  await expect(dialog.locator(".export-modal__stats li")).toHaveText(["2 memos exported", "2 images copied"]);
  await expect(dialog.locator(".export-modal__orphans")).toHaveCount(0);
  await screenshot(page, "done");
  expect((await host.log()).find((e) => e.call === "dialog.open")).toMatchObject({
    title: "Choose a folder to export your memos into",
    directory: true,
  });
  // Exporting clears the selection and leaves select mode.
  await expect(page.getByRole("button", { name: "Select Café de Flore" })).toHaveCount(0);
  await dialog.getByRole("button", { name: "Done" }).click();
  await expect(page.getByTestId("export-dialog")).toHaveCount(0);

  const out = join(chosen, "quenlow-export");
  expect(readdirSync(out).sort()).toEqual(["attachments", "cafe-de-flore.md", "creme-brulee-recipe.md"]);
  const cafe = readMemoFile(join(out, "cafe-de-flore.md"));
  expect(cafe.front).toEqual({
    "quenlow-id": ids["Café de Flore"],
    name: "Café de Flore",
    tags: ["food", "place"],
    location: "Paris (48.854, 2.333)",
    cover: `./attachments/${cover}.png`,
  });
  expect(cafe.body).toBe(
    [
      "# Café de Flore",
      "",
      `![Café de Flore](./attachments/${cover}.png)`,
      "",
      "Breakfast spot.",
      "",
      `![terrace](./attachments/${inNote}.png)`,
      "",
      "## Links",
      "",
      "- served at: [Crème brûlée recipe](./creme-brulee-recipe.md)",
      "",
    ].join("\n"),
  );
  const creme = readMemoFile(join(out, "creme-brulee-recipe.md"));
  expect(creme.front).toMatchObject({ name: "Crème brûlée recipe", url: "https://www.example.com/recipes/creme-brulee" });
  for (const hash of [cover, inNote]) {
    const bytes = readFileSync(join(out, "attachments", `${hash}.png`));
    expect(createHash("sha256").update(bytes).digest("hex")).toBe(hash);
  }

  // Renamed, exported again: the file keeps its name and is rewritten; a new memo taking the old
  // name gets the next free one.
  await sql.run("UPDATE node SET name = 'Flore, the café' WHERE id = ?", [ids["Café de Flore"]]);
  await sql.run("UPDATE node SET name = 'Café de Flore' WHERE id = ?", [ids["Crème brûlée recipe"]]);
  await page.reload();
  await expect(cards).toHaveCount(4);
  await cards.nth(0).click({ modifiers: ["Control"] });
  await cards.nth(1).click({ modifiers: ["Control"] });
  await host.post("dialog", [chosen]);
  await panel.getByRole("button", { name: "Export", exact: true }).click();
  await expect((await exportDialog(page)).getByRole("heading")).toHaveText("Export complete");
  expect(readdirSync(out).sort()).toEqual(["attachments", "cafe-de-flore.md", "creme-brulee-recipe.md"]);
  expect(readMemoFile(join(out, "cafe-de-flore.md")).front.name).toBe("Flore, the café");
  expect(readMemoFile(join(out, "creme-brulee-recipe.md")).front.name).toBe("Café de Flore");
});

test("all memos from the palette: hidden memos stay out while the vault is locked, orphans are listed", async ({ host, page }) => {
  const ids = await seedMemos(host, SAMPLE, SAMPLE_TAGS);
  const sql = await Sql.open(host);
  await sql.run("UPDATE node SET hidden = 1, name = '' WHERE id = ?", [ids["Old idea"]]);
  const chosen = join(host.home, "Backup");
  const out = join(chosen, "quenlow-export");
  mkdirSync(join(out, "notes"), { recursive: true });
  writeFileSync(join(out, "notes", "gone.md"), "---\nquenlow-id: 'no-such-memo'\n---\n# Gone\n");
  writeFileSync(join(out, "mine.md"), "# Written by hand, no id\n");

  await host.open(page, "main");
  await expect(page.getByTestId("memo-card").first()).toBeVisible();
  await page.keyboard.press("Control+KeyK");
  const palette = page.getByTestId("command-palette");
  await palette.getByPlaceholder("Search memos or run a command…").fill("export all");
  await host.post("dialog", [chosen]);
  await page.keyboard.press("Enter");

  const dialog = await exportDialog(page);
  await expect(dialog.getByRole("heading")).toHaveText("Export complete");
  await expect(dialog.locator(".export-modal__stats li")).toHaveText(["6 memos exported", "0 images copied"]);
  await expect(dialog.locator(".export-modal__folder")).toHaveText(`Files written to ${out}`);
  // The panel hides what is behind it even where the backdrop blur is not drawn.
  expect(await backgroundAlpha(dialog.locator(".export-modal"))).toBe(1);
  await expect(dialog.locator(".export-modal__orphans")).toContainText(
    "1 exported file no longer match a memo in Quenlow. They were left in place - clean up if you wish:",
  );
  await expect(dialog.locator(".export-modal__orphan-list li")).toHaveText(["notes/gone.md"]);
  await screenshot(page, "orphans");
  await page.keyboard.press("Escape");
  await expect(page.getByTestId("export-dialog")).toHaveCount(0);

  const files = readdirSync(out).filter((f) => f.endsWith(".md"));
  expect(files).toHaveLength(7); // six memos and the hand-written file
  expect(readFileSync(join(out, "mine.md"), "utf8")).toBe("# Written by hand, no id\n");
  expect(existsSync(join(out, "notes", "gone.md"))).toBe(true);
  for (const f of files.filter((f) => f !== "mine.md")) expect(readMemoFile(join(out, f)).front.hidden).toBeUndefined();
});

test("a single memo from the detail goes into the chosen folder itself; failures and a cancelled chooser", async ({ host, page }) => {
  await seedMemos(host, SAMPLE, SAMPLE_TAGS);
  const chosen = join(host.home, "One");
  mkdirSync(chosen);

  await host.open(page, "main");
  await page.getByTestId("memo-card").filter({ hasText: "Crème brûlée recipe" }).click();
  const actions = page.getByRole("button", { name: "Actions" });
  await actions.click();
  // A cancelled chooser writes nothing and shows nothing.
  await host.post("dialog", [null]);
  await page.getByRole("menuitem", { name: "Export" }).click();
  await expect.poll(async () => (await host.log()).filter((e) => e.call === "dialog.open").length).toBe(1);
  await expect(page.getByTestId("export-dialog")).toHaveCount(0);
  expect(readdirSync(chosen)).toEqual([]);

  await actions.click();
  await host.post("dialog", [chosen]);
  await page.getByRole("menuitem", { name: "Export" }).click();
  const dialog = await exportDialog(page);
  await expect(dialog.locator(".export-modal__stats li")).toHaveText(["1 memo exported", "0 images copied"]);
  await dialog.getByRole("button", { name: "Done" }).click();
  expect(readdirSync(chosen)).toEqual(["creme-brulee-recipe.md"]);

  // A chosen "folder" that is a file: the host's message is shown as it is.
  const blocked = join(host.home, "blocked");
  writeFileSync(blocked, "");
  await host.open(page, "main");
  await page.getByTestId("memo-card").filter({ hasText: "Café de Flore" }).click({ button: "right" });
  await host.post("dialog", [blocked]);
  await page.getByTestId("context-menu").getByRole("menuitem", { name: "Export…" }).click();
  await expect(dialog.getByRole("heading")).toHaveText("Export failed");
  await expect(dialog.locator(".export-modal__error")).toContainText(`"${blocked}"`);
  await screenshot(page, "error");
  await dialog.getByRole("button", { name: "Close" }).click();
  await expect(page.getByTestId("export-dialog")).toHaveCount(0);

  // The disk commands touch no folder the dialog did not answer.
  const elsewhere = join(host.home, "Elsewhere");
  for (const [cmd, args] of [
    ["export_scan_folder", { folder: elsewhere }],
    ["export_commit", { folder: elsewhere, files: [{ relPath: "x.md", contents: "x" }], images: [] }],
  ] as const) {
    expect(await host.invoke(cmd, args)).toEqual({ err: `Not a folder chosen for export: "${elsewhere}"` });
  }
  expect(existsSync(elsewhere)).toBe(false);
});

test("hidden memos with the vault open are exported after the confirmation, and left out once it is locked", async ({ host, page }) => {
  test.setTimeout(180_000); // setting up the vault derives a key with 64 MiB of Argon2
  const ids = await seedMemos(host, SAMPLE, SAMPLE_TAGS);
  const password = "tram-28-lisbon";
  const chosen = join(host.home, "Backup");
  const out = join(chosen, "quenlow-export");

  await host.open(page, "main");
  await page.getByTestId("nav-settings").click();
  await page.getByTestId("settings-tab-vault").click();
  await page.locator("#settings-vault").getByRole("button", { name: "Set up vault" }).click();
  const vaultDialog = page.getByTestId("vault-modal");
  await vaultDialog.getByLabel("Password", { exact: true }).fill(password);
  await vaultDialog.getByLabel("Confirm password").fill(password);
  await vaultDialog.getByRole("button", { name: "Set up vault" }).click();
  await expect(vaultDialog).toHaveCount(0, { timeout: 60_000 });

  await page.getByTestId("nav-nodes").click();
  await page.getByTestId("memo-card").filter({ hasText: "Zürich trip" }).click();
  await page.getByRole("button", { name: "Actions" }).click();
  await page.getByRole("menuitem", { name: "Hide", exact: true }).click();
  await expect(page.getByTestId("memo-detail")).toContainText("This memo is hidden", { timeout: 30_000 });

  async function exportAll() {
    await page.keyboard.press("Control+KeyK");
    await page.getByTestId("command-palette").getByPlaceholder("Search memos or run a command…").fill("export all");
    await host.post("dialog", [chosen]);
    await page.keyboard.press("Enter");
    return exportDialog(page);
  }

  const dialog = await exportAll();
  await expect(dialog.getByRole("heading")).toHaveText("Export all memos");
  await expect(dialog.locator(".export-modal__help")).toHaveText(
    "The vault is unlocked: 1 hidden memo will be exported as readable file. Lock the vault first to leave them out.",
  );
  await screenshot(page, "confirm-hidden");
  await dialog.getByRole("button", { name: "Export", exact: true }).click();
  await expect(dialog.getByRole("heading")).toHaveText("Export complete");
  await expect(dialog.locator(".export-modal__stats li")).toHaveText([
    "7 memos exported",
    "0 images copied",
    "1 hidden memo exported as readable file (vault unlocked)",
  ]);
  await screenshot(page, "hidden-exported");
  await dialog.getByRole("button", { name: "Done" }).click();

  // The file holds the decrypted memo, marked hidden; the row in the workspace stays sealed.
  const trip = readMemoFile(join(out, "zurich-trip.md"));
  expect(trip.front).toMatchObject({ "quenlow-id": ids["Zürich trip"], name: "Zürich trip", tags: ["travel"], hidden: true });
  expect(trip.body).toContain("Train from Basel, lake walk.");
  const sql = await Sql.open(host);
  expect(await sql.rows("SELECT name, hidden FROM node WHERE id = ?", [ids["Zürich trip"]])).toEqual([
    { name: "(hidden memo)", hidden: 1 },
  ]);

  // Locked: no confirmation, the hidden memo is left out, and its earlier file is no orphan.
  await page.getByTestId("vault-status").getByRole("button").click();
  await expect(page.getByTestId("vault-status")).toHaveCount(0);
  writeFileSync(join(out, "zurich-trip.md"), "---\nquenlow-id: " + ids["Zürich trip"] + "\nname: kept\n---\n# kept\n");
  const locked = await exportAll();
  await expect(locked.getByRole("heading")).toHaveText("Export complete");
  await expect(locked.locator(".export-modal__stats li")).toHaveText(["6 memos exported", "0 images copied"]);
  await expect(locked.locator(".export-modal__orphans")).toHaveCount(0);
  expect(readFileSync(join(out, "zurich-trip.md"), "utf8")).toContain("name: kept");
});
