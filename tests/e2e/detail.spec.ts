// The memo detail through the real host: a memo opened from the list, every field edited and
// found again after a reload, the links editor's collisions, and a hostile note shown inert.
import { join } from "node:path";
import type { Page } from "@playwright/test";
import { test, expect, withReadyWorkspace, hostSql, type Host } from "./harness";

const SHOTS = process.env.DETAIL_SCREENSHOTS;

test.use({ hostOptions: withReadyWorkspace() });

async function addMemo(host: Host, id: string, name: string, note: string | null = null): Promise<void> {
  await hostSql(host, "INSERT INTO node (id, name, note) VALUES ($1, $2, $3)", [id, name, note]);
}

async function openMemo(page: Page, name: string): Promise<void> {
  await page.getByRole("button", { name: `Open ${name}` }).click();
  await expect(page.getByTestId("memo-detail")).toHaveAttribute("data-state", "ready");
}

async function settled(page: Page): Promise<void> {
  await expect(page.getByTestId("detail-saving")).toHaveCount(0);
  await expect(page.getByTestId("detail-save-error")).toHaveCount(0);
}

async function shot(page: Page, name: string): Promise<void> {
  if (SHOTS) await page.screenshot({ path: join(SHOTS, `${name}.png`) });
}

const LISBON = "11111111-1111-4111-8111-111111111111";
const PORTO = "22222222-2222-4222-8222-222222222222";

test("every field edited in the detail is there after a reload", async ({ host, page }) => {
  // Edits every field one after another: on a small loaded machine this alone can take a minute.
  test.setTimeout(180_000);
  await page.setViewportSize({ width: 1280, height: 860 });
  await addMemo(host, LISBON, "Lisbon trip");
  await addMemo(host, PORTO, "Porto");
  await host.open(page, "main");
  await openMemo(page, "Lisbon trip");
  const detail = page.getByTestId("memo-detail");

  // Name
  const name = page.getByRole("textbox", { name: "Memo name" });
  await name.fill("  Lisbon in spring  ");
  await name.press("Enter");
  await settled(page);

  // Tags: a new tag from the picker
  await page.getByRole("button", { name: "Add tag" }).click();
  await page.getByTestId("tag-picker").getByRole("textbox").fill("travel");
  await page.getByTestId("tag-picker").getByRole("textbox").press("Enter");
  await expect(page.getByTestId("detail-tags").getByText("travel")).toBeVisible();
  await page.keyboard.press("Escape");

  // Note
  await page.getByRole("button", { name: "No note. Click to add one." }).click();
  await page.getByRole("textbox", { name: "Note" }).fill("Take tram **28** to [the castle](https://example.org/castle).");
  await page.getByRole("textbox", { name: "Note" }).press("Control+Enter");
  await expect(page.getByTestId("note-rendered").locator("strong")).toHaveText("28");
  await settled(page);

  // Location
  await page.getByRole("button", { name: "No location. Click to add one." }).click();
  await page.getByLabel("Label (optional)").fill("Belém");
  await page.getByLabel("Lat").fill("38.6916");
  await page.getByLabel("Lng").fill("-9.216");
  await page.getByRole("button", { name: "Done" }).click();
  await expect(page.getByTestId("location-text")).toHaveText("Belém");
  await settled(page);

  // Links: "related to" towards Porto
  await page.getByRole("button", { name: "Add link", exact: true }).click();
  const panel = page.getByRole("dialog", { name: "Add a link" });
  await panel.getByRole("textbox").fill("related");
  await panel.getByRole("textbox").press("Enter");
  await panel.getByRole("textbox").fill("Por");
  await shot(page, "links-panel");
  await panel.getByRole("textbox").press("Enter");
  await expect(page.getByTestId("link-row")).toHaveCount(1);
  await settled(page);

  // Time: the 15th of the shown month, weekly every 2 weeks
  await page.getByTestId("time-trigger").click();
  const popover = page.getByRole("dialog", { name: "Time" });
  await popover.getByRole("gridcell").filter({ hasText: /^15$/ }).getByRole("button").click();
  await popover.getByRole("combobox").filter({ hasText: "Does not repeat" }).selectOption("WEEKLY");
  await popover.getByRole("spinbutton", { name: "Every" }).fill("2");
  await expect(popover.getByText("weeks", { exact: true })).toBeVisible();
  await shot(page, "time-popover");
  await popover.getByRole("button", { name: "Save" }).click();
  await expect(popover).toHaveCount(0);
  await expect(page.getByTestId("time-trigger")).toContainText("every 2 weeks");
  await settled(page);

  // URL
  await page.getByRole("button", { name: "Add URL" }).click();
  await page.getByRole("textbox", { name: "URL" }).fill("https://www.example.org/lisbon?x=1");
  await page.getByRole("textbox", { name: "URL" }).press("Enter");
  await expect(page.getByTestId("detail-url")).toHaveText("example.org/lisbon?x=1");
  await settled(page);

  // Search terms: "Tram" is added, "tram" again is not
  await page.getByRole("button", { name: "Add term" }).click();
  const term = page.getByRole("textbox", { name: "Add a term, press Enter" });
  await term.fill("Tram");
  await term.press("Enter");
  await term.fill("tram");
  await term.press("Enter");
  await term.press("Escape");
  await expect(page.getByTestId("search-terms").getByText("Tram")).toHaveCount(1);
  await settled(page);
  await shot(page, "detail-edited");

  // Everything was written: read it back after a reload.
  await page.reload();
  await openMemo(page, "Lisbon in spring");
  await expect(name).toHaveValue("Lisbon in spring");
  await expect(page.getByTestId("detail-tags").getByText("travel")).toBeVisible();
  await expect(page.getByTestId("note-rendered")).toContainText("Take tram 28 to the castle.");
  await expect(page.getByTestId("location-text")).toHaveText("Belém");
  await expect(page.getByTestId("link-row")).toContainText("Porto");
  await expect(page.getByTestId("link-row")).toContainText("related to");
  await expect(page.getByTestId("time-trigger")).toContainText("every 2 weeks");
  await expect(page.getByTestId("detail-url")).toHaveText("example.org/lisbon?x=1");
  await expect(page.getByTestId("search-terms")).toContainText("Tram");
  const [row] = (await hostSql(host, "SELECT name, location_lat, location_lng, recurrence_rrule, url, search_terms FROM node WHERE id = $1", [
    LISBON,
  ])) as Record<string, unknown>[];
  expect(row).toEqual({
    name: "Lisbon in spring",
    location_lat: 38.6916,
    location_lng: -9.216,
    recurrence_rrule: "RRULE:FREQ=WEEKLY;INTERVAL=2",
    url: "https://www.example.org/lisbon?x=1",
    search_terms: '["Tram"]',
  });

  // The link opens in the system browser, never in the page.
  await page.getByTestId("note-rendered").getByRole("link", { name: "the castle" }).click();
  await expect
    .poll(async () => (await host.log()).filter((e) => e.call === "opener.open_url").map((e) => e.url))
    .toEqual(["https://example.org/castle"]);
  await expect(detail).toBeVisible();
});

test("opening the tag picker never picks a tag, not with an Enter held on its trigger", async ({ host, page }) => {
  test.setTimeout(150_000);
  await addMemo(host, LISBON, "Lisbon trip");
  await host.open(page, "main");
  await openMemo(page, "Lisbon trip");
  const trigger = page.getByRole("button", { name: "Add tag" });
  const tagged = async () => ((await hostSql(host, "SELECT COUNT(*) AS n FROM node_tag WHERE node_id = $1", [LISBON])) as { n: number }[])[0].n;

  // A held Enter: the press opens the picker, its repeats reach the picker's field.
  await trigger.focus();
  await page.keyboard.down("Enter");
  await expect(page.getByTestId("tag-picker")).toBeVisible();
  await page.keyboard.down("Enter");
  await page.keyboard.down("Enter");
  await page.keyboard.up("Enter");
  await page.waitForTimeout(300);
  expect(await tagged()).toBe(0);
  await page.keyboard.press("Escape");

  // Opened by the "t" key and by a click, the same.
  await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
  await page.keyboard.press("t");
  await expect(page.getByTestId("tag-picker")).toBeVisible();
  await page.keyboard.press("Escape");
  await trigger.click();
  await expect(page.getByTestId("tag-picker")).toBeVisible();
  await page.waitForTimeout(300);
  expect(await tagged()).toBe(0);

  // A fresh Enter in the open picker is a choice.
  await page.keyboard.press("Enter");
  await expect.poll(tagged).toBe(1);
});

test("the memo's address opens outside, and one the opener refuses says why", async ({ host, page }) => {
  await addMemo(host, LISBON, "Lisbon");
  await addMemo(host, PORTO, "Porto");
  await hostSql(host, "UPDATE node SET url = $1 WHERE id = $2", ["https://example.org/lisbon", LISBON]);
  await hostSql(host, "UPDATE node SET url = $1 WHERE id = $2", ["ftp://example.org/porto", PORTO]);
  await host.open(page, "main");
  await openMemo(page, "Lisbon");
  await page.getByTestId("detail-url").click();
  await expect
    .poll(async () => (await host.log()).filter((e) => e.call === "opener.open_url").map((e) => e.url))
    .toEqual(["https://example.org/lisbon"]);
  await expect(page.getByTestId("toast")).toHaveCount(0);

  await page.reload();
  await openMemo(page, "Porto");
  await page.getByTestId("detail-url").click();
  await expect(page.getByTestId("toast")).toContainText("Could not open the page: unsupported address scheme");
});

test("a note's link the opener refuses says why", async ({ host, page }) => {
  await addMemo(host, LISBON, "Lisbon", "Visit [the castle](https://example.org/castle).");
  await host.post("open-url-failure", "no browser is set up");
  await host.open(page, "main");
  await openMemo(page, "Lisbon");
  await page.getByTestId("note-rendered").getByRole("link", { name: "the castle" }).click();
  await expect(page.getByTestId("toast")).toContainText("Could not open the page: no browser is set up");
});

test("with the tile server unreachable the map says it is offline, and a click on it still sets the place", async ({ host, page }) => {
  await page.route("**/planet.pmtiles", (route) => route.abort("connectionrefused"));
  await addMemo(host, LISBON, "Somewhere");
  await host.open(page, "main");
  await openMemo(page, "Somewhere");
  await page.getByRole("button", { name: "No location. Click to add one." }).click();
  const map = page.getByTestId("location-map");
  await expect(map).toContainText("The map works only while you're online. Reconnect to see your places.");
  await expect(page.getByLabel("Lat")).toHaveValue("48.8566");
  await expect(map.locator(".node-detail__map-pin")).toHaveCount(0);
  await map.locator("canvas").click({ position: { x: 60, y: 60 } });
  await expect(page.getByLabel("Lat")).not.toHaveValue("48.8566");
  await expect(map.locator(".node-detail__map-pin")).toHaveCount(1);
  const lat = Number(await page.getByLabel("Lat").inputValue());
  const lng = Number(await page.getByLabel("Lng").inputValue());
  expect(lat).toBeGreaterThan(48.8566);
  expect(lng).toBeLessThan(2.3522);
  await page.getByRole("button", { name: "Done" }).click();
  await settled(page);
  await expect(page.getByTestId("location-text")).toHaveText(`${lat}, ${lng}`);
  const [row] = (await hostSql(host, "SELECT location_lat, location_lng, location_label FROM node WHERE id = $1", [LISBON])) as Record<string, unknown>[];
  expect(row).toEqual({ location_lat: lat, location_lng: lng, location_label: null });
});

test("a note's HTML and script addresses render inert", async ({ host, page }) => {
  const note = [
    "Hello <script>window.__pwned = 'script'</script>",
    "",
    '<img src="nowhere.png" onerror="window.__pwned = \'onerror\'">',
    "",
    "[bad link](javascript:window.__pwned='link') and [music](spotify:track:4uLU6hMCjMI75M1A2tKUQC)",
    "",
    '<a href="javascript:window.__pwned=\'raw\'">raw link</a> <iframe src="data:text/html,<script>parent.__pwned=1</script>"></iframe>',
    "",
    "- [x] packed",
    "",
    "| item | qty |",
    "|:----:|----:|",
    "| [page](page.html) | 2 |",
  ].join("\n");
  await addMemo(host, LISBON, "Hostile", note);
  await host.open(page, "main");
  await openMemo(page, "Hostile");
  const body = page.getByTestId("note-rendered");
  await expect(body).toContainText("Hello");
  await expect(body.locator("script, iframe")).toHaveCount(0);
  await expect(body.locator("[onerror], [onclick]")).toHaveCount(0);
  await expect(body.getByText("bad link")).not.toHaveAttribute("href", /.*/);
  await expect(body.getByText("raw link")).not.toHaveAttribute("href", /.*/);
  await expect(body.getByText("page", { exact: true })).not.toHaveAttribute("href", /.*/);
  // What Markdown itself makes is kept: the task box and the column alignment.
  await expect(body.locator('input[type="checkbox"][disabled][checked]')).toHaveCount(1);
  await expect(body.locator("th").first()).toHaveAttribute("align", "center");
  await body.getByText("bad link").click();
  await body.getByText("raw link").click();
  await body.getByText("music").click();
  await expect
    .poll(async () => (await host.log()).filter((e) => e.call === "opener.open_url").map((e) => e.url))
    .toEqual(["spotify:track:4uLU6hMCjMI75M1A2tKUQC"]);
  expect(await page.evaluate(() => (window as { __pwned?: unknown }).__pwned)).toBeUndefined();
  expect(page.url()).toContain("/index.html");
});

test("a passage extracted from the note becomes a linked memo, opened with its name focused", async ({ host, page }) => {
  await addMemo(host, LISBON, "Reading", "Some intro.\nThe idea of\nflow states matters.\n\nOutro.");
  await host.open(page, "main");
  await openMemo(page, "Reading");
  // Select "idea of flow", which the source breaks across two lines.
  const at = await page.getByTestId("note-rendered").evaluate((body) => {
    const text = [...body.querySelectorAll("p")].map((p) => p.firstChild as Text).find((t) => t.data.includes("idea of"))!;
    const start = text.data.indexOf("idea of");
    const range = document.createRange();
    range.setStart(text, start);
    range.setEnd(text, start + "idea of\nflow".length);
    getSelection()!.removeAllRanges();
    getSelection()!.addRange(range);
    const box = range.getBoundingClientRect();
    return { x: box.x + 4, y: box.y + box.height / 2 };
  });
  await page.mouse.click(at.x, at.y, { button: "right" });
  await page.getByRole("menuitem", { name: "Extract into a new memo" }).click();
  const dialog = page.getByTestId("extract-dialog");
  await dialog.getByRole("textbox").fill("inspired");
  await dialog.getByText("+ Create “inspired”").click();
  await expect(page.getByRole("textbox", { name: "Memo name" })).toHaveValue("idea of flow");
  await expect(page.getByRole("textbox", { name: "Memo name" })).toBeFocused();
  await expect(page.getByTestId("link-row")).toContainText("inspired");
  const rows = (await hostSql(host, "SELECT note FROM node WHERE id = $1", [LISBON])) as { note: string }[];
  expect(rows[0].note).toBe("Some intro.\nThe states matters.\n\nOutro.");
});

test("reversing into an existing link shows the collision and changes nothing", async ({ host, page }) => {
  await addMemo(host, LISBON, "Lisbon");
  await addMemo(host, PORTO, "Porto");
  await host.open(page, "main");
  // The default vocabulary is seeded at launch; wait for "part of".
  await expect
    .poll(async () => ((await hostSql(host, "SELECT id FROM edge_type WHERE name = 'part of'")) as unknown[]).length)
    .toBe(1);
  const [{ id: partOf }] = (await hostSql(host, "SELECT id FROM edge_type WHERE name = 'part of'")) as { id: string }[];
  await hostSql(host, "INSERT INTO edge (id, from_node_id, to_node_id, edge_type_id) VALUES ('e1', $1, $2, $3), ('e2', $2, $1, $3)", [
    LISBON,
    PORTO,
    partOf,
  ]);
  await openMemo(page, "Lisbon");
  await expect(page.getByTestId("links-count")).toHaveText("2");
  await page.getByTestId("link-row").first().getByRole("button", { name: "Reverse link direction with Porto" }).click();
  await expect(page.getByTestId("detail-save-error")).toHaveText("Cannot reverse this link");

  // Changing the type through the row picker works and shows at once.
  await page.getByTestId("link-row").first().getByRole("button", { name: "Change link type (currently part of)" }).click();
  await page.getByTestId("type-picker").getByRole("textbox").fill("mentions");
  await page.getByTestId("type-picker").getByRole("textbox").press("Enter");
  await expect(page.getByTestId("detail-save-error")).toHaveCount(0);
  await expect(page.getByTestId("link-row").filter({ hasText: "mentions" })).toHaveCount(1);
  const rows = (await hostSql(host, "SELECT id FROM edge WHERE edge_type_id = $1", [partOf])) as unknown[];
  expect(rows).toHaveLength(1);
});

test("hyphenated text is searched and extracted, and the window stays whole", async ({ host, page }) => {
  // The hard line break ("  " at the line end) makes the rendered text differ from the source.
  await addMemo(host, LISBON, "Mail", "Send the e-mail today.\n\nThe e-mail  \nand the to-do list.");
  await host.open(page, "main");
  await openMemo(page, "Mail");

  await page.getByTestId("note-rendered").click();
  await page.keyboard.press("Control+f");
  const field = page.getByRole("textbox", { name: "Search in the note…" });
  await field.fill("e-mail");
  await expect(page.getByTestId("note-search-count")).toHaveText("1 of 2");
  await field.press("Enter");
  await expect(page.getByTestId("note-search-count")).toHaveText("2 of 2");
  await field.press("Escape");

  const at = await page.getByTestId("note-rendered").evaluate((body) => {
    const texts = [...body.querySelectorAll("p")].flatMap((p) => [...p.childNodes]).filter((n): n is Text => n instanceof Text);
    const first = texts.find((t) => t.data.startsWith("The e-mail"))!;
    const last = texts.find((t) => t.data.includes("and the to-do"))!;
    const range = document.createRange();
    range.setStart(first, first.data.indexOf("e-mail"));
    range.setEnd(last, last.data.indexOf("and") + 3);
    getSelection()!.removeAllRanges();
    getSelection()!.addRange(range);
    const box = first.parentElement!.getBoundingClientRect();
    return { x: box.x + 40, y: box.y + 6 };
  });
  await page.mouse.click(at.x, at.y, { button: "right" });
  await page.getByRole("menuitem", { name: "Extract into a new memo" }).click();
  await page.getByTestId("extract-dialog").getByRole("button", { name: "Skip - no link" }).click();
  await expect(page.getByTestId("memo-detail")).toHaveAttribute("data-state", "ready");
  await expect(page.getByTestId("view-error")).toHaveCount(0);
  // The note is written after the dialog closes.
  const note = async () => ((await hostSql(host, "SELECT note FROM node WHERE id = $1", [LISBON])) as { note: string }[])[0].note;
  await expect.poll(note).toBe("Send the e-mail today.\n\nThe the to-do list.");
});

test("a span that starts at a time of day counts every calendar day it covers", async ({ host, page }) => {
  await host.open(page, "main");
  // The 1st at 14:00 to the 3rd at midnight, in the page's own time zone.
  const [start, end] = await page.evaluate(() => [new Date(2031, 4, 1, 14).getTime() / 1000, new Date(2031, 4, 3).getTime() / 1000]);
  await hostSql(host, "INSERT INTO node (id, name, date, date_end) VALUES ($1, 'Festival', $2, $3)", [LISBON, start, end]);
  await page.reload();
  await openMemo(page, "Festival");
  await page.getByTestId("time-trigger").click();
  await expect(page.getByTestId("time-summary")).toHaveText("01/05/2031 → 03/05/2031 · 3 days");
});

test("Escape in a field while the add-link panel is open cancels the edit and leaves the panel open", async ({ host, page }) => {
  await addMemo(host, LISBON, "Lisbon trip", "Tram 28");
  await host.open(page, "main");
  await openMemo(page, "Lisbon trip");
  await page.getByRole("button", { name: "Add link", exact: true }).click();
  const panel = page.getByRole("dialog", { name: "Add a link" });
  await expect(panel).toBeVisible();

  const name = page.getByRole("textbox", { name: "Memo name" });
  await name.fill("Mistaken rename");
  await name.press("Escape");
  await expect(name).toHaveValue("Lisbon trip");
  await name.press("Enter");

  await page.getByRole("button", { name: "Add URL" }).click();
  const url = page.getByRole("textbox", { name: "URL" });
  await url.fill("https://wrong.example.org");
  await url.press("Escape");
  await expect(url).toHaveCount(0);

  await page.getByTestId("note-rendered").dblclick();
  const note = page.getByRole("textbox", { name: "Note" });
  await note.fill("A note typed by mistake");
  await note.press("Escape");
  await expect(page.getByTestId("note-rendered")).toHaveText("Tram 28");

  await expect(panel).toBeVisible();
  await settled(page);
  expect(await hostSql(host, "SELECT name, url, note FROM node WHERE id = $1", [LISBON])).toEqual([
    { name: "Lisbon trip", url: null, note: "Tram 28" },
  ]);
});

test("the add-link panel opens with the \"l\" key and from the palette in either mode, never from an \"l\" typed in a field", async ({ host, page }) => {
  await addMemo(host, LISBON, "Lisbon trip");
  await addMemo(host, PORTO, "Porto");
  await host.open(page, "main");
  await openMemo(page, "Lisbon trip");
  const panel = page.getByRole("dialog", { name: "Add a link" });
  // The panel asks for the link type first; the field after it says the mode.
  const targetField = async (placeholder: string) => {
    await panel.getByRole("button", { name: "Link without a specific type" }).click();
    await expect(panel.getByRole("textbox", { name: placeholder })).toBeVisible();
  };
  const closePanel = async () => {
    await panel.getByRole("button", { name: "Add a link" }).click();
    await expect(panel).toHaveCount(0);
  };
  const EXISTING = "Search a memo, or type a new name…";
  const NEW = "Name the new memo to link…";

  const name = page.getByRole("textbox", { name: "Memo name" });
  await name.focus();
  await page.keyboard.press("l");
  await expect(panel).toHaveCount(0);
  await name.press("Escape");
  await expect(name).toHaveValue("Lisbon trip");

  await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
  await page.keyboard.press("l");
  await targetField(EXISTING);
  await closePanel();

  // The palette asks for the memo shown; each request opens the panel once, in its own mode.
  for (const [item, placeholder] of [
    [`palette-item-context:link-new:${LISBON}`, NEW],
    [`palette-item-context:link:${LISBON}`, EXISTING],
    [`palette-item-context:link-new:${LISBON}`, NEW],
  ] as const) {
    await page.keyboard.press("Control+KeyK");
    await page.getByTestId(item).click();
    await expect(page.getByTestId("command-palette")).toHaveCount(0);
    await targetField(placeholder);
    await closePanel();
  }
  await settled(page);
});
