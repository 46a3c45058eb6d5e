// The command palette through the real host: search, ranking and running items with the
// keys and the pointer, the context memo's commands and the delete confirmation.
import { test, expect, hostSql, withReadyWorkspace, type Host } from "./harness";

test.use({ hostOptions: withReadyWorkspace() });

async function seed(host: Host): Promise<void> {
  const now = Math.floor(Date.now() / 1000);
  const memos: Array<[string, string, string | null, number]> = [
    ["m1", "Berlin", null, 0],
    ["m2", "Old Berlin", null, 0],
    ["m3", "Trip notes", "Three   days in Berlin, mostly museums.", 0],
    ["m4", "Secret Berlin plans", null, 1],
    ["m5", "Groceries", null, 0],
  ];
  for (const [id, name, note, hidden] of memos)
    await hostSql(host, "INSERT INTO node (id, name, note, hidden, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)", [id, name, note, hidden, now, now]);
}

const ids = async (page: import("@playwright/test").Page) =>
  page.locator("[data-testid^='palette-item-']").evaluateAll((els) => els.map((e) => e.getAttribute("data-testid")!.slice("palette-item-".length)));

test("a search ranks memos and Enter opens the selected one", async ({ host, page }) => {
  await seed(host);
  await host.open(page, "main");
  await expect(page.getByTestId("nav-nodes")).toBeVisible();
  await page.keyboard.press("Control+KeyK");
  const palette = page.getByTestId("command-palette");
  await expect(palette).toBeVisible();
  await expect(palette.getByPlaceholder("Search memos or run a command…")).toBeFocused();
  // Without a query: commands only.
  await expect(palette.locator("[data-testid^='palette-item-memo:']")).toHaveCount(0);

  await page.keyboard.type("ber");
  // Hidden memos are not searched; name starts rank before names and notes.
  await expect.poll(() => ids(page)).toEqual(["focus:m1", "focus:m2", "focus:m3", "memo:m1", "memo:m2", "memo:m3"]);
  await expect(palette).toContainText("Focus on a memo");
  await expect(page.getByTestId("palette-item-memo:m3")).toContainText("Three days in Berlin, mostly museums.");
  await expect(page.getByTestId("palette-item-focus:m1")).toHaveAttribute("aria-selected", "true");

  // Up from the first wraps to the last item; Down comes back around.
  await page.keyboard.press("ArrowUp");
  await expect(page.getByTestId("palette-item-memo:m3")).toHaveAttribute("aria-selected", "true");
  await page.keyboard.press("ArrowDown");
  await expect(page.getByTestId("palette-item-focus:m1")).toHaveAttribute("aria-selected", "true");
  await page.keyboard.press("ArrowUp");
  await page.keyboard.press("ArrowUp");
  await expect(page.getByTestId("palette-item-memo:m2")).toHaveAttribute("aria-selected", "true");
  await page.keyboard.press("Enter");
  await expect(palette).toHaveCount(0);
  await expect(page.getByTestId("memo-detail")).toBeVisible();
  await expect(page.getByRole("textbox", { name: "Memo name" })).toHaveValue("Old Berlin");

  await page.keyboard.press("Control+KeyK");
  await page.keyboard.type("zzzz");
  await expect(page.getByTestId("command-palette")).toContainText("No matches.");
});

test("commands run from the pointer, and the shown memo's delete asks first", async ({ host, page }) => {
  await seed(host);
  await host.open(page, "main");
  await expect(page.getByTestId("nav-nodes")).toBeVisible();
  await page.keyboard.press("Control+KeyK");
  await page.keyboard.type("settings");
  await page.getByTestId("palette-item-section:settings").click();
  await expect(page.getByTestId("settings-page")).toBeVisible();

  // Open a memo, then act on it from the palette.
  await page.keyboard.press("Control+KeyK");
  await page.keyboard.type("groceries");
  await page.getByTestId("palette-item-memo:m5").click();
  await expect(page.getByTestId("memo-detail")).toBeVisible();
  await page.keyboard.press("Control+KeyK");
  const palette = page.getByTestId("command-palette");
  await expect(palette).toContainText("Selected · Groceries");
  await page.getByTestId("palette-item-context:delete:m5").click();
  await expect.poll(() => ids(page)).toEqual(["context:delete-confirm:m5", "context:delete-cancel:m5"]);
  await expect(page.getByTestId("palette-item-context:delete-confirm:m5")).toContainText("Permanently delete “Groceries”");
  // The safe choice is selected; Cancel goes back to the commands.
  await expect(page.getByTestId("palette-item-context:delete-cancel:m5")).toHaveAttribute("aria-selected", "true");
  await page.keyboard.press("Enter");
  await expect(page.getByTestId("palette-item-context:focus:m5")).toHaveAttribute("aria-selected", "true");
  await page.getByTestId("palette-item-context:delete:m5").click();
  await page.keyboard.press("ArrowUp");
  await page.keyboard.press("Enter");
  await expect(palette).toHaveCount(0);
  await expect(page.getByTestId("memo-detail")).toHaveCount(0);
  await expect(page.getByTestId("nav-nodes-count")).toHaveText("3");
});

test("a delete the database refuses reaches the user as a toast, and the memo stays", async ({ host, page }) => {
  await seed(host);
  await hostSql(host, "CREATE TRIGGER keep_groceries BEFORE DELETE ON node WHEN old.id = 'm5' BEGIN SELECT RAISE(ABORT, 'Groceries are kept'); END");
  await host.open(page, "main");
  await expect(page.getByTestId("nav-nodes")).toBeVisible();
  await page.keyboard.press("Control+KeyK");
  await page.keyboard.type("groceries");
  await page.getByTestId("palette-item-memo:m5").click();
  await expect(page.getByTestId("memo-detail")).toBeVisible();
  await page.keyboard.press("Control+KeyK");
  await page.getByTestId("palette-item-context:delete:m5").click();
  await page.getByTestId("palette-item-context:delete-confirm:m5").click();
  await expect(page.getByTestId("command-palette")).toHaveCount(0);
  await expect(page.getByTestId("toast")).toContainText("Groceries are kept");
  await expect(page.getByTestId("nav-nodes-count")).toHaveText("4");
});

/** Holds the palette's own script until the returned release is called; `requested` tells
 *  whether the page has asked for it (so the palette is opening on a cold page). */
async function holdPaletteScript(page: import("@playwright/test").Page) {
  let release!: () => void;
  const held = new Promise<void>((done) => (release = done));
  const state = { requested: false };
  await page.route(/\/assets\/CommandPalette-[^/]+\.js$/, async (route) => {
    state.requested = true;
    await held;
    await route.continue();
  });
  return { release, requested: () => state.requested };
}

test("what is typed right after Ctrl+K, before the palette's script is there, reaches the search", async ({ host, page }) => {
  await seed(host);
  const script = await holdPaletteScript(page);
  await host.open(page, "main");
  await expect(page.getByTestId("nav-nodes")).toBeVisible();
  await page.keyboard.press("Control+KeyK");
  await page.keyboard.type("ber");
  await expect.poll(script.requested).toBe(true);
  await expect(page.getByTestId("palette-item-memo:m1")).toHaveCount(0);
  script.release();

  const search = page.getByTestId("command-palette").getByPlaceholder("Search memos or run a command…");
  await expect(search).toHaveValue("ber");
  await expect(search).toBeFocused();
  await expect.poll(() => ids(page)).toEqual(["focus:m1", "focus:m2", "focus:m3", "memo:m1", "memo:m2", "memo:m3"]);
  // Typing goes on at the end of the text handed over.
  await page.keyboard.type("lin");
  await expect(search).toHaveValue("berlin");
});

test("Enter pressed before the palette's script is there runs the selection once it is", async ({ host, page }) => {
  const script = await holdPaletteScript(page);
  await host.open(page, "main");
  await expect(page.getByTestId("nav-nodes")).toBeVisible();
  await page.keyboard.press("Control+KeyK");
  await page.keyboard.type("settings");
  await page.keyboard.press("Enter");
  await expect.poll(script.requested).toBe(true);
  await expect(page.getByTestId("settings-page")).toHaveCount(0);
  script.release();
  await expect(page.getByTestId("settings-page")).toBeVisible();
  await expect(page.getByTestId("command-palette")).toHaveCount(0);
});

test("Escape while the palette's script loads closes it, and the next Ctrl+K opens the palette", async ({ host, page }) => {
  const script = await holdPaletteScript(page);
  await host.open(page, "main");
  await expect(page.getByTestId("nav-nodes")).toBeVisible();
  await page.keyboard.press("Control+KeyK");
  await expect.poll(script.requested).toBe(true);
  await page.keyboard.press("Escape");
  await expect(page.getByTestId("command-palette")).toHaveCount(0);
  script.release();
  await page.keyboard.press("Control+KeyK");
  await page.keyboard.type("settings");
  await expect(page.getByTestId("palette-item-section:settings")).toBeVisible();
});
