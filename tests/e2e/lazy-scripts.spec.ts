// Pieces the main window's first frame does not draw are scripts of their own: a cold page
// asks for none of them on its way to the whole memo list, and each arrives and works the
// first time it is used.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "@playwright/test";
import { test, expect, withReadyWorkspace, type Host } from "./harness";

test.use({ hostOptions: withReadyWorkspace() });

/** The paths of the page's scripts asked for so far, recorded from before it opens. */
function scriptsAskedFor(page: Page): () => string[] {
  const asked: string[] = [];
  page.on("request", (r) => {
    const path = new URL(r.url()).pathname;
    if (path.endsWith(".js")) asked.push(path);
  });
  return () => [...asked];
}

async function openToWholeList(host: Host, page: Page): Promise<void> {
  await host.open(page, "main");
  await page.waitForFunction(() => performance.getEntriesByName("quenlow:listWhole").length > 0);
}

async function openWorkspaceSettings(page: Page): Promise<void> {
  await page.getByTestId("nav-settings").click();
  await page.getByTestId("settings-tab-database").click();
}

/** Starts an import from the workspace settings on a folder that is not there: its dialog
 *  shows the scan's error. */
function startImport(button: string) {
  return async (host: Host, page: Page) => {
    await openWorkspaceSettings(page);
    await host.post("dialog", [[join(host.home, "nowhere")]]);
    await page.getByRole("button", { name: button }).click();
    await expect(page.getByRole("dialog")).toBeVisible();
  };
}

const PIECES: { name: string; scripts: RegExp[]; use: (host: Host, page: Page) => Promise<void> }[] = [
  {
    name: "the export dialog and its run",
    scripts: [/\/ExportDialog-[^/]+\.js$/, /\/exportMarkdown-[^/]+\.js$/],
    use: async (host, page) => {
      const chosen = join(host.home, "Backup");
      mkdirSync(chosen);
      await page.keyboard.press("Control+KeyK");
      await page.getByTestId("command-palette").getByPlaceholder("Search memos or run a command…").fill("export all");
      await host.post("dialog", [chosen]);
      await page.keyboard.press("Enter");
      await expect(page.getByTestId("export-dialog").getByRole("heading")).toHaveText("Export complete");
    },
  },
  { name: "the folder import's dialog", scripts: [/\/FolderImportDialog-[^/]+\.js$/], use: startImport("Import a folder…") },
  { name: "the vault import's dialog", scripts: [/\/MarkdownImportDialog-[^/]+\.js$/], use: startImport("Import a vault…") },
];

for (const piece of PIECES) {
  test(`${piece.name}: not asked for at start, loaded and working when first used`, async ({ host, page }) => {
    const asked = scriptsAskedFor(page);
    await openToWholeList(host, page);
    const counts = () => piece.scripts.map((script) => asked().filter((s) => script.test(s)).length);
    expect(counts()).toEqual(piece.scripts.map(() => 0));
    await piece.use(host, page);
    expect(counts()).toEqual(piece.scripts.map(() => 1));
  });
}

test("the capture panel's interface is a script only its own window asks for", async ({ host, page, context }) => {
  const askedByMain = scriptsAskedFor(page);
  await openToWholeList(host, page);
  const capture = await context.newPage();
  const askedByCapture = scriptsAskedFor(capture);
  await host.open(capture, "capture");
  await expect(capture.getByTestId("capture-interface")).toBeVisible();
  expect(askedByCapture().filter((s) => /\/CaptureWindow-[^/]+\.js$/.test(s))).toHaveLength(1);
  expect(askedByMain().filter((s) => /\/CaptureWindow-[^/]+\.js$/.test(s))).toEqual([]);
});

test.describe("without a workspace", () => {
  test.use({ hostOptions: {} });

  test("the setup gate draws its first frame while the frame's and the other features' scripts are held back", async ({ host, page }) => {
    const held: string[] = [];
    // Asked for and never answered: a gate that waited for them would not be drawn.
    await page.route(/\/assets\/(laterFeatures|MainFrame)-[^/]+\.js$/, (route) => void held.push(new URL(route.request().url()).pathname));
    await host.open(page, "main");
    await expect(page.getByTestId("setup-gate")).toBeVisible();
    await page.waitForFunction(() => performance.getEntriesByName("quenlow:firstFrame").length > 0);
    // Once the gate is painted its later steps' pieces load; the frame's own script never does.
    await expect.poll(() => held.filter((p) => p.includes("/laterFeatures-")).length).toBe(1);
    expect(held.filter((p) => p.includes("/MainFrame-"))).toEqual([]);
  });
});
