// The vault through the real host: set-up, a hidden memo leaving the list while locked, a wrong
// password, unlock and unhide, the idle lock, the reset, and a pasted picture kept in the pool.
import { join } from "node:path";
import type { Page } from "@playwright/test";
import { test, expect, withReadyWorkspace, hostSql, type Host } from "./harness";

const SHOTS = process.env.VAULT_SCREENSHOTS;
const PASSWORD = "tram-28-lisbon";

test.use({ hostOptions: withReadyWorkspace() });
// Each set-up and unlock derives a key with 64 MiB of Argon2: slow on a loaded machine.
test.describe.configure({ timeout: 150_000 });

async function shot(page: Page, name: string): Promise<void> {
  if (SHOTS) await page.screenshot({ path: join(SHOTS, `${name}.png`) });
}

async function addMemo(host: Host, id: string, name: string, note: string | null = null): Promise<void> {
  await hostSql(host, "INSERT INTO node (id, name, note) VALUES ($1, $2, $3)", [id, name, note]);
}

async function openMemo(page: Page, name: string): Promise<void> {
  await page.getByRole("button", { name: `Open ${name}` }).click();
  await expect(page.getByTestId("memo-detail")).toHaveAttribute("data-state", "ready");
}

async function vaultSection(page: Page) {
  await page.getByTestId("nav-settings").click();
  await page.getByTestId("settings-tab-vault").click();
  return page.locator("#settings-vault");
}

async function setUp(page: Page): Promise<void> {
  const dialog = page.getByTestId("vault-modal");
  await expect(dialog.getByRole("heading", { name: "Set up the vault" })).toBeVisible();
  await dialog.getByLabel("Password", { exact: true }).fill(PASSWORD);
  await dialog.getByLabel("Confirm password").fill(PASSWORD);
  await dialog.getByRole("button", { name: "Set up vault" }).click();
  await expect(dialog).toHaveCount(0, { timeout: 30_000 });
}

const DIARY = "11111111-1111-4111-8111-111111111111";
const SHOPPING = "22222222-2222-4222-8222-222222222222";

test("set up, hide, lock, a wrong password, unlock and unhide", async ({ host, page }) => {
  await page.setViewportSize({ width: 1280, height: 860 });
  await addMemo(host, DIARY, "Diary", "Dear diary, the secret is **42**.");
  await addMemo(host, SHOPPING, "Shopping");
  await host.open(page, "main");

  const section = await vaultSection(page);
  await expect(section.getByTestId("vault-settings-status")).toHaveText("Not set up");
  await expect(section.getByTestId("vault-reset-trigger")).toHaveCount(0);
  await shot(page, "vault-section-not-set-up");

  // Set-up refuses a short password and a mismatch.
  await section.getByRole("button", { name: "Set up vault" }).click();
  const dialog = page.getByTestId("vault-modal");
  await expect(dialog.getByLabel("Password", { exact: true })).toBeFocused();
  await dialog.getByLabel("Password", { exact: true }).fill("12345");
  await expect(dialog.getByText("Use at least 6 characters.")).toBeVisible();
  await dialog.getByLabel("Confirm password").fill("1234");
  await expect(dialog.getByText("Passwords do not match.")).toBeVisible();
  await expect(dialog.getByRole("button", { name: "Set up vault" })).toBeDisabled();
  await shot(page, "vault-setup-dialog");
  await dialog.getByRole("button", { name: "Cancel" }).click();
  await section.getByRole("button", { name: "Set up vault" }).click();
  await setUp(page);
  await expect(section.getByTestId("vault-settings-status")).toHaveText("Unlocked");
  await expect(page.getByTestId("vault-status")).toBeVisible();
  await shot(page, "vault-section-unlocked");

  // Hide the diary from its detail.
  await page.getByTestId("nav-nodes").click();
  await openMemo(page, "Diary");
  await page.getByRole("button", { name: "Actions" }).click();
  await page.getByRole("menuitem", { name: "Hide", exact: true }).click();
  await expect(page.getByTestId("memo-detail")).toContainText("This memo is hidden", { timeout: 30_000 });
  const rows = (await hostSql(host, "SELECT name, note, hidden, encrypted_payload AS p FROM node WHERE id = $1", [DIARY])) as {
    name: string;
    note: string | null;
    hidden: number;
    p: string;
  }[];
  expect(rows[0]).toMatchObject({ name: "(hidden memo)", note: null, hidden: 1 });
  expect(rows[0].p).not.toContain("diary");

  // Locked: the hidden memo leaves the list; the palette offers "Unlock vault".
  await page.getByTestId("vault-status").getByRole("button").click();
  await expect(page.getByTestId("vault-status")).toHaveCount(0);
  await page.getByTestId("nav-nodes").click();
  await expect(page.getByRole("button", { name: "Open Shopping" })).toBeVisible();
  await expect(page.getByRole("button", { name: /Open (Diary|\(hidden memo\))/ })).toHaveCount(0);

  // A wrong password keeps it locked and says so.
  const settings = await vaultSection(page);
  await expect(settings.getByTestId("vault-settings-status")).toHaveText("Locked");
  await shot(page, "vault-section-locked");
  await settings.getByRole("button", { name: "Unlock", exact: true }).click();
  await expect(dialog.getByRole("heading", { name: "Unlock the vault" })).toBeVisible();
  await dialog.getByLabel("Password").fill("not-the-password");
  await dialog.getByRole("button", { name: "Unlock", exact: true }).click();
  await expect(dialog.getByRole("alert")).toHaveText("Wrong password.");
  await shot(page, "vault-unlock-wrong-password");
  await dialog.getByLabel("Password").fill(PASSWORD);
  await dialog.getByRole("button", { name: "Unlock", exact: true }).click();
  await expect(dialog).toHaveCount(0);
  await expect(settings.getByTestId("vault-settings-status")).toHaveText("Unlocked");

  // Unlocked: the diary is back in the list under its own name; unhide restores the row.
  await page.getByTestId("nav-nodes").click();
  await openMemo(page, "Diary");
  await expect(page.getByTestId("note-rendered").locator("strong")).toHaveText("42");
  await page.getByRole("button", { name: "Actions" }).click();
  await page.getByRole("menuitem", { name: "Unhide" }).click();
  await expect
    .poll(async () => (await hostSql(host, "SELECT name, hidden FROM node WHERE id = $1", [DIARY])) as unknown[])
    .toEqual([{ name: "Diary", hidden: 0 }]);
});

test("change password and reset dialogs", async ({ host, page }) => {
  await page.setViewportSize({ width: 1280, height: 860 });
  await addMemo(host, DIARY, "Diary");
  await host.open(page, "main");
  const section = await vaultSection(page);
  await section.getByRole("button", { name: "Set up vault" }).click();
  await setUp(page);

  await section.getByRole("button", { name: "Change password" }).click();
  const dialog = page.getByTestId("vault-modal");
  await dialog.getByLabel("Current password").fill(PASSWORD);
  await dialog.getByLabel("New password", { exact: true }).fill("abc");
  await expect(dialog.getByText("Use at least 6 characters.")).toBeVisible();
  await shot(page, "vault-change-password-dialog");
  await dialog.getByLabel("New password", { exact: true }).fill("second-pass");
  await dialog.getByLabel("Confirm new password").fill("second-pass");
  await dialog.getByRole("button", { name: "Update password" }).click();
  await expect(dialog).toHaveCount(0);

  // Hide the memo from the memo service's side, then reset.
  await page.getByTestId("nav-nodes").click();
  await openMemo(page, "Diary");
  await page.getByRole("button", { name: "Actions" }).click();
  await page.getByRole("menuitem", { name: "Hide", exact: true }).click();
  await expect(page.getByTestId("memo-detail")).toContainText("This memo is hidden", { timeout: 30_000 });

  const settings = await vaultSection(page);
  await settings.getByTestId("vault-reset-trigger").click();
  await expect(dialog).toContainText("1 hidden memo");
  const field = dialog.getByTestId("vault-reset-confirm-input");
  await field.fill("deleted");
  await expect(dialog.getByTestId("vault-reset-submit")).toBeDisabled();
  await field.fill(" Delete ");
  await expect(dialog.getByTestId("vault-reset-submit")).toBeEnabled();
  await shot(page, "vault-reset-dialog");
  await dialog.getByTestId("vault-reset-submit").click();
  // The reset leads straight to a fresh set-up.
  await expect(dialog.getByRole("heading", { name: "Set up the vault" })).toBeVisible();
  expect(await hostSql(host, "SELECT count(*) AS n FROM node")).toEqual([{ n: 0 }]);
  expect(await hostSql(host, "SELECT count(*) AS n FROM vault")).toEqual([{ n: 0 }]);
  await dialog.getByRole("button", { name: "Cancel" }).click();
  await expect(settings.getByTestId("vault-settings-status")).toHaveText("Not set up");
});

test("the idle lock takes a hidden memo away mid-edit and gives the typed text back after unlock", async ({ host, page }) => {
  await page.setViewportSize({ width: 1280, height: 860 });
  await page.clock.install();
  await addMemo(host, DIARY, "Diary");
  await host.open(page, "main");
  const section = await vaultSection(page);
  await section.getByRole("button", { name: "Set up vault" }).click();
  await setUp(page);
  const minutes = section.getByTestId("vault-autolock-minutes");
  await minutes.fill("1");
  await minutes.blur();
  await expect
    .poll(async () => hostSql(host, "SELECT value FROM app_setting WHERE key = 'vaultAutoLockMinutes'"))
    .toEqual([{ value: "1" }]);

  await page.getByTestId("nav-nodes").click();
  await openMemo(page, "Diary");
  await page.getByRole("button", { name: "Actions" }).click();
  await page.getByRole("menuitem", { name: "Hide", exact: true }).click();
  await expect(page.getByText("Edits are saved back encrypted.", { exact: false })).toBeVisible();
  await page.getByRole("button", { name: "No note. Click to add one." }).click();
  await page.getByRole("textbox", { name: "Note" }).fill("words typed before the lock");

  // Typing is no vault use: the lock comes 60 to 90 s after the hide.
  await page.clock.fastForward("00:45");
  await expect(page.getByRole("textbox", { name: "Note" })).toBeVisible();
  await page.clock.fastForward("00:46");
  await expect(page.getByTestId("detail-locked")).toBeVisible();
  expect((await host.invoke("vault_is_unlocked")).ok).toBe(false);
  await shot(page, "vault-detail-locked");

  await page.getByTestId("detail-locked").getByRole("button", { name: "Unlock vault" }).click();
  const dialog = page.getByTestId("vault-modal");
  await dialog.getByLabel("Password").fill(PASSWORD);
  await shot(page, "vault-unlock-dialog");
  await dialog.getByRole("button", { name: "Unlock", exact: true }).click();
  await expect(page.getByRole("textbox", { name: "Note" })).toHaveValue("words typed before the lock");
});

test("a picture pasted into a note is stored in the pool and shown after a reload", async ({ host, page }) => {
  await page.setViewportSize({ width: 1280, height: 860 });
  await addMemo(host, DIARY, "Diary");
  await host.open(page, "main");
  await openMemo(page, "Diary");
  await page.getByRole("button", { name: "No note. Click to add one." }).click();
  const note = page.getByRole("textbox", { name: "Note" });
  await note.evaluate(async (el) => {
    // A 2×2 red PNG made on a canvas.
    const canvas = document.createElement("canvas");
    canvas.width = 2;
    canvas.height = 2;
    const ctx = canvas.getContext("2d")!;
    ctx.fillStyle = "red";
    ctx.fillRect(0, 0, 2, 2);
    const blob = await new Promise<Blob>((done) => canvas.toBlob((b) => done(b!), "image/png"));
    const data = new DataTransfer();
    data.items.add(new File([blob], "pasted.png", { type: "image/png" }));
    el.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
  });
  await expect(note).toHaveValue(/!\[\]\(corvel-image:\/\/[0-9a-f]{64}\.png\)/);
  await note.press("Control+Enter");
  await expect(page.getByTestId("note-rendered").locator("img")).toHaveCount(1);

  const [row] = (await hostSql(host, "SELECT hash, ext FROM image")) as { hash: string; ext: string }[];
  expect(row.ext).toBe("png");
  await expect
    .poll(async () => hostSql(host, "SELECT hash, source FROM node_image WHERE node_id = $1", [DIARY]))
    .toEqual([{ hash: row.hash, source: "markdown" }]);

  await page.reload();
  await openMemo(page, "Diary");
  const img = page.getByTestId("note-rendered").locator("img");
  await expect(img).toHaveCount(1);
  const src = await img.getAttribute("src");
  const status = await page.evaluate(async (url) => (await fetch(url!)).status, src);
  expect({ src, status }).toMatchObject({ status: 200 });
  await img.scrollIntoViewIfNeeded();
  await expect.poll(async () => img.evaluate((el) => (el as HTMLImageElement).naturalWidth)).toBe(2);
  await shot(page, "vault-note-picture");
});

test("a hidden memo's tags show on its card while the vault is unlocked; locked, neither shows", async ({ host, page }) => {
  await page.setViewportSize({ width: 1280, height: 860 });
  await addMemo(host, DIARY, "Diary");
  await addMemo(host, SHOPPING, "Shopping");
  await hostSql(host, "INSERT INTO tag (id, name, color_hex) VALUES ('t-travel', 'Travel', '#aa3300'), ('t-berlin', 'Berlin', '#0066aa')");
  await hostSql(host, "INSERT INTO node_tag (node_id, tag_id) VALUES ($1, 't-travel'), ($1, 't-berlin'), ($2, 't-travel')", [DIARY, SHOPPING]);
  await host.open(page, "main");
  const section = await vaultSection(page);
  await section.getByRole("button", { name: "Set up vault" }).click();
  await setUp(page);

  await page.getByTestId("nav-nodes").click();
  await openMemo(page, "Diary");
  await page.getByRole("button", { name: "Actions" }).click();
  await page.getByRole("menuitem", { name: "Hide", exact: true }).click();
  await expect(page.getByTestId("memo-detail")).toContainText("This memo is hidden", { timeout: 30_000 });
  expect(await hostSql(host, "SELECT count(*) AS n FROM node_tag WHERE node_id = $1", [DIARY])).toEqual([{ n: 0 }]);

  await page.getByTestId("nav-nodes").click();
  const card = (name: string) => page.getByTestId("memo-card").filter({ hasText: name });
  await expect(card("Diary").getByTestId("tag-chip")).toHaveText(["Berlin", "Travel"]);
  await expect(card("Shopping").getByTestId("tag-chip")).toHaveText(["Travel"]);
  await shot(page, "vault-hidden-memo-tags-in-list");

  await page.getByTestId("vault-status").getByRole("button").click();
  await expect(page.getByTestId("vault-status")).toHaveCount(0);
  await expect(card("Shopping")).toBeVisible();
  await expect(card("Diary")).toHaveCount(0);
  await expect(page.getByTestId("tag-chip").filter({ hasText: "Berlin" })).toHaveCount(0);
});

async function unlock(page: Page): Promise<void> {
  const dialog = page.getByTestId("vault-modal");
  await expect(dialog.getByRole("heading", { name: "Unlock the vault" })).toBeVisible();
  await dialog.getByLabel("Password").fill(PASSWORD);
  await dialog.getByRole("button", { name: "Unlock", exact: true }).click();
  await expect(dialog).toHaveCount(0, { timeout: 30_000 });
}

async function lockNow(page: Page): Promise<void> {
  await page.getByTestId("vault-status").getByRole("button").click();
  await expect(page.getByTestId("vault-status")).toHaveCount(0);
}

const hiddenFlags = async (host: Host) =>
  Object.fromEntries(((await hostSql(host, "SELECT id, hidden FROM node")) as { id: string; hidden: number }[]).map((r) => [r.id, r.hidden]));

test("Hide in a view's preview card asks for the vault first: its set-up with none, its unlock while locked", async ({ host, page }) => {
  const day = Math.floor(new Date(2024, 4, 2, 12).getTime() / 1000);
  await hostSql(host, "INSERT INTO node (id, name, date) VALUES ($1, 'Diary', $3), ($2, 'Shopping', $3)", [DIARY, SHOPPING, day]);
  await host.open(page, "main");
  await page.getByRole("group", { name: "View" }).getByRole("button", { name: "Timeline" }).click();

  const hideFromCard = async (name: string) => {
    await page.getByRole("button", { name: `Open ${name}` }).click();
    await page.getByTestId("preview-card").getByRole("button", { name: "Hide", exact: true }).click();
  };
  await hideFromCard("Diary");
  await setUp(page);
  await expect.poll(() => hiddenFlags(host)).toEqual({ [DIARY]: 1, [SHOPPING]: 0 });

  await lockNow(page);
  await hideFromCard("Shopping");
  await shot(page, "vault-hide-from-timeline-locked");
  await unlock(page);
  await expect.poll(() => hiddenFlags(host)).toEqual({ [DIARY]: 1, [SHOPPING]: 1 });
});

test("bulk Hide in the selection menu and the selection panel, one memo after another, after the vault's dialog", async ({ host, page }) => {
  const ids = ["33333333-3333-4333-8333-333333333333", "44444444-4444-4444-8444-444444444444"];
  await addMemo(host, DIARY, "Diary");
  await addMemo(host, SHOPPING, "Shopping");
  await addMemo(host, ids[0], "Letters");
  await addMemo(host, ids[1], "Plans");
  await host.open(page, "main");
  await expect(page.getByTestId("memo-card")).toHaveCount(4);

  // The menu of a selection of two, with no vault yet: its set-up first.
  await page.keyboard.press("Control+a");
  await page.getByRole("button", { name: "Select Letters" }).click();
  await page.getByRole("button", { name: "Select Plans" }).click();
  await page.getByRole("button", { name: "Select Diary" }).click({ button: "right" });
  await expect(page.getByText("2 memos selected")).toBeVisible();
  await page.getByRole("menuitem", { name: "Hide", exact: true }).click();
  await setUp(page);
  await expect.poll(() => hiddenFlags(host)).toEqual({ [DIARY]: 1, [SHOPPING]: 1, [ids[0]]: 0, [ids[1]]: 0 });
  await expect(page.getByTestId("selection-panel")).toHaveCount(0);

  // The panel, while locked: the unlock dialog first; the memos already hidden are left as they are.
  await lockNow(page);
  await expect(page.getByTestId("memo-card")).toHaveCount(2);
  await page.keyboard.press("Control+a");
  const panel = page.getByTestId("selection-panel");
  await expect(panel.getByTestId("selection-count")).toHaveText("2");
  await shot(page, "vault-bulk-hide-panel");
  await panel.getByRole("button", { name: "Hide", exact: true }).click();
  await unlock(page);
  await expect.poll(() => hiddenFlags(host)).toEqual({ [DIARY]: 1, [SHOPPING]: 1, [ids[0]]: 1, [ids[1]]: 1 });
  await expect(panel).toHaveCount(0);
});

test("the whole round trip of a linked memo with pictures: hide, lock, unlock, open, unhide, export all", async ({ host, page }) => {
  const png = (seed: number) => [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, seed];
  const put = async (seed: number) => {
    const { hash } = (await host.invoke("image_put_plain", { bytes: png(seed), ext: "png" })).ok as { hash: string };
    await hostSql(host, "INSERT INTO image (hash, ext, byte_size) VALUES ($1, 'png', 9)", [hash]);
    return hash;
  };
  const pool = async () => (await host.invoke("image_list_files")).ok as { plain: { hash: string }[]; vault: string[] };
  const [cover, inline] = [await put(1), await put(2)];
  const LISBON = "55555555-5555-4555-8555-555555555555";
  const TRAM = "66666666-6666-4666-8666-666666666666";
  await addMemo(host, DIARY, "Letter", `Dear friend, see ![tram](corvel-image://${inline}.png)`);
  await hostSql(host, "UPDATE node SET cover_image_hash = $1 WHERE id = $2", [cover, DIARY]);
  await hostSql(host, "INSERT INTO node_image (node_id, hash, source) VALUES ($1, $2, 'cover'), ($1, $3, 'markdown')", [DIARY, cover, inline]);
  await addMemo(host, LISBON, "Lisbon");
  await addMemo(host, TRAM, "Tram 28");
  await hostSql(host, "INSERT INTO tag (id, name, color_hex) VALUES ('t-places', 'Places', '#aa3300')");
  await hostSql(host, "INSERT INTO node_tag (node_id, tag_id) VALUES ($1, 't-places'), ($2, 't-places'), ($3, 't-places')", [DIARY, LISBON, TRAM]);
  await hostSql(host, "INSERT INTO edge_type (id, name, color_hex) VALUES ('t-about', 'about', '#336699')");
  await hostSql(host, "INSERT INTO edge (id, from_node_id, to_node_id, edge_type_id) VALUES ('e-out', $1, $2, 't-about'), ('e-in', $3, $1, 't-about')", [DIARY, LISBON, TRAM]);
  await host.open(page, "main");
  const section = await vaultSection(page);
  await section.getByRole("button", { name: "Set up vault" }).click();
  await setUp(page);

  await page.getByTestId("nav-nodes").click();
  await openMemo(page, "Letter");
  await page.getByRole("button", { name: "Actions" }).click();
  await page.getByRole("menuitem", { name: "Hide", exact: true }).click();
  await expect.poll(async () => (await pool()).vault.sort()).toEqual([cover, inline].sort());
  await expect.poll(async () => (await pool()).plain).toEqual([]);
  await lockNow(page);

  // Unlocked again, the hidden memo opens with its links to tagged memos and can be unhidden.
  await page.keyboard.press("Control+KeyK");
  await page.getByTestId("command-palette").getByPlaceholder("Search memos or run a command…").fill("unlock vault");
  await page.keyboard.press("Enter");
  await unlock(page);
  await page.getByTestId("nav-nodes").click();
  await openMemo(page, "Letter");
  const detail = page.getByTestId("memo-detail");
  await expect(detail).toContainText("Lisbon");
  await expect(detail).toContainText("Tram 28");
  await shot(page, "vault-hidden-linked-memo");
  await page.getByRole("button", { name: "Actions" }).click();
  await page.getByRole("menuitem", { name: "Unhide" }).click();
  await expect
    .poll(async () => await hostSql(host, "SELECT name, hidden, cover_image_hash AS c FROM node WHERE id = $1", [DIARY]))
    .toEqual([{ name: "Letter", hidden: 0, c: cover }]);
  expect(await hostSql(host, "SELECT id FROM edge ORDER BY id")).toEqual([{ id: "e-in" }, { id: "e-out" }]);
  expect(await hostSql(host, "SELECT tag_id AS t FROM node_tag WHERE node_id = $1", [DIARY])).toEqual([{ t: "t-places" }]);
  await expect.poll(async () => (await pool()).plain.map((p) => p.hash).sort()).toEqual([cover, inline].sort());
  expect((await pool()).vault).toEqual([]);

  // Hidden once more, then "Export all memos" with the vault unlocked writes the three.
  await page.getByRole("button", { name: "Actions" }).click();
  await page.getByRole("menuitem", { name: "Hide", exact: true }).click();
  await expect.poll(async () => await hostSql(host, "SELECT hidden FROM node WHERE id = $1", [DIARY])).toEqual([{ hidden: 1 }]);
  const chosen = join(host.home, "Exports");
  await page.keyboard.press("Control+KeyK");
  await page.getByTestId("command-palette").getByPlaceholder("Search memos or run a command…").fill("export all");
  await host.post("dialog", [chosen]);
  await page.keyboard.press("Enter");
  const dialog = page.getByTestId("export-dialog");
  await dialog.getByRole("button", { name: "Export", exact: true }).click();
  await expect(dialog.getByRole("heading")).toHaveText("Export complete");
  await expect(dialog.locator(".export-modal__stats li").first()).toHaveText("3 memos exported");
});
