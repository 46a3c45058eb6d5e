// The capture panel in the real interface, against quenlow-headless: contexts arrive as the
// host's events, and what the panel asks of its window and broadcasts is read back.
import { mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import type { Page } from "@playwright/test";
import { test, expect, settled, type Host } from "./harness";
import { workspace } from "./memoSeed";

const SCREENS = resolve(__dirname, "artifacts", "screens");

test.use({ hostOptions: workspace, viewport: { width: 680, height: 600 } });

async function openPanel(host: Host, page: Page): Promise<void> {
  await host.open(page, "capture");
  await expect(page.getByTestId("capture-interface")).toBeVisible();
  // What the panel broadcasts, as any window hears it.
  await page.evaluate(() => {
    const w = window as unknown as { enqueued: unknown[] };
    w.enqueued = [];
    window.__QUENLOW__!.listen("classification://enqueue", (payload) => w.enqueued.push(payload));
  });
}

async function capture(host: Host, context: unknown): Promise<void> {
  await host.post("emit", { event: "capture://start" });
  await host.post("emit", { event: "capture://context", payload: context });
}

async function calls(host: Host, call: string): Promise<Array<Record<string, unknown>>> {
  return (await host.log()).filter((e) => e.call === call && e.label === "capture");
}

/** For a person to look at: QUENLOW_SCREENSHOTS=1 writes the panel to artifacts/screens/. */
async function screenshot(page: Page, name: string): Promise<void> {
  if (!process.env.QUENLOW_SCREENSHOTS) return;
  mkdirSync(SCREENS, { recursive: true });
  await settled(page);
  await page.getByTestId("capture-interface").screenshot({ path: join(SCREENS, `capture-${name}.png`), animations: "disabled" });
}

const enqueued = (page: Page) => page.evaluate(() => (window as unknown as { enqueued: unknown[] }).enqueued);

const tab = (url: string | null, title: string | null, extraction: Record<string, unknown>) => ({
  kind: "browser-tab",
  appName: "Chromium",
  url,
  title,
  extraction: { warnings: [], ...extraction },
});

// What the capture script says of a Chromium-family browser started without a debugging port,
// and of a browser whose tabs cannot be read at all.
const NO_PORT = "Chromium has no debugging port open. Quit it and start it again with --remote-debugging-port=9222, then capture again.";
const FIREFOX = "Quenlow can't read tabs in Firefox — it offers no automation interface on Linux. Use a Chromium-based browser (Chromium, Chrome, Edge, Brave, Vivaldi…) started with --remote-debugging-port to capture web pages.";

const CARDS: Array<{ name: string; context: unknown; shows: Record<string, string>; pill?: string; image?: boolean }> = [
  {
    name: "youtube",
    context: tab("https://www.youtube.com/watch?v=abc", "Tab", {
      kind: "youtube",
      pageKind: "watch",
      title: "How sourdough rises",
      channel: "Bread Lab",
      timestampSeconds: 83,
      thumbnailUrl: "data:image/svg+xml;base64,PHN2ZyB4bWxucz0iaHR0cDovL3d3dy53My5vcmcvMjAwMC9zdmciIHdpZHRoPSIxMCIgaGVpZ2h0PSIxMCI+PHJlY3Qgd2lkdGg9IjEwIiBoZWlnaHQ9IjEwIiBmaWxsPSIjYzg0Ii8+PC9zdmc+",
    }),
    pill: "YouTube",
    image: true,
    shows: { "capture-browser-title": "How sourdough rises", "capture-subtitle": "Bread Lab", "capture-chip": "@ 1:23" },
  },
  {
    name: "hackernews",
    context: tab("https://news.ycombinator.com/item?id=1", "HN", {
      kind: "hackernews",
      pageKind: "story",
      title: "A tiny database",
      linkedDomain: "example.org",
      author: "pg",
      score: 0,
      commentCount: 41,
    }),
    pill: "Hacker News",
    shows: { "capture-subtitle": "example.org · by pg", "capture-hackernews-score": "0 points", "capture-hackernews-comments": "41 comments" },
  },
  {
    name: "github",
    context: tab("https://github.com/acme/tool/issues/7", "Issue", {
      kind: "github",
      pageKind: "issue",
      title: "Crash on start",
      repoFullName: "acme/tool",
      number: 7,
      status: "open",
      labels: ["bug", "p1"],
    }),
    pill: "GitHub",
    shows: { "capture-subtitle": "acme/tool #7", "capture-github-status": "open", "capture-github-label": "bug" },
  },
  {
    name: "generic-warning",
    context: tab("https://www.example.org/post", "A post", {
      kind: "generic",
      siteName: "Example",
      warnings: [{ field: "title" }, { field: "siteName" }],
    }),
    pill: "Browser",
    shows: {
      "capture-browser-title": "A post",
      "capture-warning": "Some details couldn't be read from this page (the title and the site name). The rest was captured.",
    },
  },
  {
    name: "failed",
    context: tab(null, null, { kind: "failed", extractor: "unknown", reason: "Tabs of this browser can't be read." }),
    pill: "Browser",
    shows: { "capture-browser-title": "(untitled page)", "capture-warning": "Tabs of this browser can't be read." },
  },
  {
    name: "no-debugging-port",
    context: tab(null, "Docs", { kind: "failed", extractor: "generic", reason: NO_PORT }),
    pill: "Browser",
    shows: { "capture-browser-title": "Docs", "capture-warning": NO_PORT },
  },
  {
    name: "note",
    context: { kind: "note", appName: "Notes", title: "Groceries", body: "Flour, salt, ".repeat(20), folder: "Home", modifiedAt: null, locked: false },
    pill: "Note",
    shows: { "capture-note-title": "Groceries", "capture-note-body": `${"Flour, salt, ".repeat(20).slice(0, 119)}…`, "capture-note-folder": "Home" },
  },
  {
    name: "note-locked",
    context: { kind: "note", appName: "Notes", title: "Diary", body: "private", folder: null, modifiedAt: null, locked: true },
    pill: "Note",
    shows: { "capture-note-locked": "Locked" },
  },
  {
    name: "mail",
    context: {
      kind: "mail",
      appName: "Mail",
      subject: "Invoice March",
      sender: "Ada <ada@example.org>",
      recipient: "me@example.org, you@example.org",
      dateReceived: null,
      body: "Attached.",
    },
    pill: "Mail",
    shows: { "capture-mail-subject": "Invoice March", "capture-mail-sender": "Ada <ada@example.org>", "capture-mail-recipient": "To me@example.org, you@example.org" },
  },
  {
    name: "now-playing",
    context: {
      kind: "now-playing",
      appName: "Spotify",
      source: "spotify",
      playerState: "playing",
      track: { name: "Night Drive", artist: "The Lows", album: "Roads", durationMs: 245600, genre: "synthwave", releaseYear: 2019, artworkUrl: "javascript:alert(1)" },
    },
    pill: "Spotify",
    shows: {
      "capture-now-playing-title": "Night Drive",
      "capture-now-playing-meta": "The Lows · Roads",
      "capture-chip": "4:06",
      "capture-now-playing-genre": "synthwave",
      "capture-now-playing-year": "2019",
    },
  },
  {
    name: "app",
    context: {
      kind: "app",
      appName: "Text Editor",
      bundlePath: null,
      bundleId: null,
      windowTitle: "plan.txt — Text Editor",
      selectedText: "ship the beta friday",
      document: { name: "plan.txt", path: "/home/me/plan.txt" },
    },
    pill: "App",
    shows: { "capture-app-window-title": "plan.txt — Text Editor", "capture-app-selection": "“ship the beta friday”", "capture-app-document": "plan.txt" },
  },
  {
    name: "self",
    context: { kind: "self", appName: "Quenlow" },
    shows: { "capture-title": "No outside context", "capture-subtitle": "Use Guidelines to add a note, then classify" },
  },
  {
    name: "error",
    context: { kind: "error", message: "The script runner timed out" },
    shows: { "capture-title": "Couldn't read your active window", "capture-warning": "The script runner timed out" },
  },
];

for (const card of CARDS) {
  test(`the ${card.name} card`, async ({ host, page }) => {
    await openPanel(host, page);
    await capture(host, card.context);
    for (const [testId, text] of Object.entries(card.shows)) await expect(page.getByTestId(testId)).toHaveText(text);
    if (card.pill) await expect(page.getByTestId("capture-pill")).toHaveText(card.pill);
    else await expect(page.getByTestId("capture-pill")).toHaveCount(0);
    // Only web and inline images reach the tile; anything else keeps the glyph.
    await expect(page.getByTestId("capture-media-image")).toHaveCount(card.image ? 1 : 0);
    const usable = (card.context as { kind: string }).kind !== "error";
    if (usable) await expect(page.getByTestId("capture-classify")).toBeEnabled();
    else await expect(page.getByTestId("capture-classify")).toBeDisabled();
    await screenshot(page, card.name);
  });
}

test("a failure's own instruction is read whole on two lines, not cut to one", async ({ host, page }) => {
  await openPanel(host, page);
  for (const [name, context] of [
    ["no-debugging-port", tab(null, "Docs", { kind: "failed", extractor: "generic", reason: NO_PORT })],
    ["firefox", { kind: "browser-tab", appName: "Firefox", url: null, title: null, extraction: { kind: "failed", extractor: "unknown", reason: FIREFOX } }],
  ] as const) {
    await capture(host, context);
    const text = page.locator(".capture-warn__text");
    await expect(text).toBeVisible();
    const box = await text.evaluate((el) => ({ lines: Math.round(el.clientHeight / parseFloat(getComputedStyle(el).lineHeight || "0")), clipped: el.scrollHeight > el.clientHeight + 1, width: el.scrollWidth > el.clientWidth + 1 }));
    expect(box.lines).toBe(2);
    expect(box.width).toBe(false);
    if (name === "no-debugging-port") expect(box.clipped).toBe(false);
    await screenshot(page, `reason-${name}`);
  }
});

test("a picture that does not load leaves the glyph tile", async ({ host, page }) => {
  await openPanel(host, page);
  await capture(host, { kind: "now-playing", appName: "Spotify", source: "spotify", playerState: "playing",
                        track: { name: "Song", artworkUrl: "http://127.0.0.1:9/gone.png" } });
  await expect(page.getByTestId("capture-glyph")).toHaveAttribute("data-glyph", "disc");
  await expect(page.getByTestId("capture-media-image")).toHaveCount(0);
  await screenshot(page, "broken-picture");
});

// The other site extractors' cards, one capture after another in one panel (as a user's day
// goes): each shows its own pill, fields and chips, and nothing of the card before it.
const PIXEL = "data:image/svg+xml;base64,PHN2ZyB4bWxucz0iaHR0cDovL3d3dy53My5vcmcvMjAwMC9zdmciIHdpZHRoPSIxMCIgaGVpZ2h0PSIxMCIvPg==";
const SITE_CARDS: Array<{ name: string; context: unknown; pill: string; image: boolean; shows: Record<string, string> }> = [
  {
    name: "twitter",
    context: tab("https://x.com/ada/status/42", "Post", {
      kind: "twitter", pageKind: "tweet", handle: "ada", authorName: "Ada L", statusId: "42", text: "Shipping the engine today", images: [PIXEL],
    }),
    pill: "X",
    image: true,
    shows: { "capture-browser-title": "Ada L", "capture-subtitle": "Shipping the engine today" },
  },
  {
    name: "wikipedia",
    context: tab("https://de.wikipedia.org/wiki/Berlin", "Berlin – Wikipedia", {
      kind: "wikipedia", pageKind: "article", title: "Berlin", language: "de", lastModified: "Last edited on 1 May 2024", image: "file:///etc/passwd",
    }),
    pill: "Wikipedia",
    image: false,
    shows: { "capture-browser-title": "Berlin", "capture-subtitle": "de", "capture-chip": "Last edited on 1 May 2024" },
  },
  {
    name: "amazon",
    context: tab("https://www.amazon.de/dp/B00ABCDEFG", "Kettle", {
      kind: "amazon", pageKind: "product", title: "Kettle Pro", price: "1234.56", currency: "EUR", rating: 4.5, ratingCount: 1200, brand: "Acme", image: PIXEL,
    }),
    pill: "Amazon",
    image: true,
    shows: { "capture-browser-title": "Kettle Pro", "capture-subtitle": "EUR 1234.56", "capture-amazon-rating": "4.5 (1200)" },
  },
  {
    name: "producthunt",
    context: tab("https://www.producthunt.com/posts/widget", "Widget", {
      kind: "producthunt", pageKind: "product", name: "Widget", tagline: "Widgets for everyone", upvotes: 0, maker: "Sam",
    }),
    pill: "Product Hunt",
    image: false,
    shows: { "capture-subtitle": "Widgets for everyone", "capture-producthunt-upvotes": "▲ 0", "capture-producthunt-maker": "Sam" },
  },
  {
    name: "reddit",
    context: tab("https://www.reddit.com/r/rust/top/", "r/rust", {
      kind: "reddit", pageKind: "subreddit", subreddit: "rust", title: "The Rust Programming Language", description: "All things Rust", subscribers: 300000,
    }),
    pill: "Reddit",
    image: false,
    shows: { "capture-browser-title": "r/rust", "capture-subtitle": "All things Rust", "capture-reddit-subscribers": "300000 subscribers" },
  },
  {
    name: "imdb",
    context: tab("https://www.imdb.com/title/tt0113277/", "Heat (1995)", {
      kind: "imdb", pageKind: "title", title: "Heat", director: "Michael Mann", rating: 8.3, ratingCount: 700000, runtime: "2h 50m", year: 1995,
    }),
    pill: "IMDb",
    image: false,
    shows: {
      "capture-subtitle": "Directed by Michael Mann",
      "capture-imdb-rating": "★ 8.3 (700000)",
      "capture-imdb-runtime": "2h 50m",
      "capture-imdb-year": "1995",
    },
  },
  {
    name: "instagram",
    context: tab("https://www.instagram.com/reel/Cx1/", "Instagram", {
      kind: "instagram", pageKind: "reel", shortcode: "Cx1", username: "natgeo", fullName: null, caption: "Whales at dawn", likes: 12500, commentCount: 3,
    }),
    pill: "Instagram",
    image: false,
    shows: { "capture-browser-title": "@natgeo", "capture-subtitle": "Whales at dawn", "capture-instagram-reel": "Reel", "capture-instagram-likes": "12500 likes" },
  },
];

test("each other site's card, one capture after another", async ({ host, page }) => {
  test.setTimeout(120_000);
  await openPanel(host, page);
  for (const card of SITE_CARDS) {
    await capture(host, card.context);
    await expect(page.getByTestId("capture-pill")).toHaveText(card.pill);
    for (const [testId, text] of Object.entries(card.shows)) await expect(page.getByTestId(testId), card.name).toHaveText(text);
    await expect(page.getByTestId("capture-media-image"), card.name).toHaveCount(card.image ? 1 : 0);
    await expect(page.getByTestId("capture-warning")).toHaveCount(0);
    await screenshot(page, card.name);
  }
});

test("markup in a captured page is shown as text, never run", async ({ host, page }) => {
  await openPanel(host, page);
  const markup = `<img src=x onerror="window.__ran=1">`;
  await capture(host, tab("https://example.org", markup, { kind: "generic", siteName: `<b>${markup}</b>` }));
  await expect(page.getByTestId("capture-browser-title")).toHaveText(markup);
  await expect(page.getByTestId("capture-subtitle")).toHaveText(`<b>${markup}</b>`);
  await expect(page.locator('img[src="x"]')).toHaveCount(0);
  expect(await page.evaluate(() => (window as unknown as { __ran?: number }).__ran)).toBeUndefined();
});

test("Return queues the capture with its guidelines and limit, then the panel resets and hides", async ({ host, page }) => {
  await openPanel(host, page);
  const context = { kind: "mail", appName: "Mail", subject: "Hi", sender: null, recipient: null, dateReceived: null, body: "b" };
  await page.getByTestId("capture-memo-limit-up").click();
  await page.getByTestId("capture-memo-limit-up").click();
  await page.getByRole("button", { name: "Add agent guidelines" }).click();
  await page.getByTestId("capture-guidelines").fill("  only the invoice \n");
  await capture(host, context);
  await expect(page.getByTestId("capture-classify")).toBeFocused();
  await page.keyboard.press("Enter");
  await expect.poll(() => enqueued(page)).toEqual([{ context, guidelines: "  only the invoice \n", memoLimit: 2 }]);
  await expect.poll(async () => (await calls(host, "window.hide")).length).toBe(1);
  // Reset: no card, guidelines gone; the limit stays for the next capture.
  await expect(page.getByTestId("capture-card")).toHaveCount(0);
  await expect(page.getByTestId("capture-guidelines")).toHaveCount(0);
  await expect(page.getByTestId("capture-memo-limit-value")).toHaveText("Max 2 memos");
  await expect(page.getByTestId("capture-classify")).toBeDisabled();
});

test("kept guidelines survive to the next capture, others are cleared", async ({ host, page }) => {
  await openPanel(host, page);
  const note = { kind: "note", appName: "Notes", title: "N", body: null, folder: null, modifiedAt: null, locked: false };
  await page.getByRole("button", { name: "Add agent guidelines" }).click();
  await page.getByTestId("capture-guidelines").fill("tag it #home");
  await page.getByTestId("capture-keep-guidelines").check();
  await capture(host, note);
  await page.getByTestId("capture-classify").click();
  await expect.poll(async () => (await enqueued(page)).length).toBe(1);
  await capture(host, note);
  await expect(page.getByTestId("capture-guidelines")).toHaveValue("tag it #home");
  await screenshot(page, "guidelines");

  await page.getByTestId("capture-keep-guidelines").uncheck();
  await page.keyboard.press("Escape");
  await expect.poll(async () => (await calls(host, "window.hide")).length).toBe(2);
  await capture(host, note);
  await expect(page.getByTestId("capture-guidelines")).toHaveCount(0);
  await page.getByRole("button", { name: "Add agent guidelines" }).click();
  await expect(page.getByTestId("capture-guidelines")).toHaveValue("");
  await expect(page.getByTestId("capture-guidelines")).toBeFocused();
  expect(await enqueued(page)).toHaveLength(1);
});

test("the memo limit steps between no limit and nine", async ({ host, page }) => {
  await openPanel(host, page);
  const value = page.getByTestId("capture-memo-limit-value");
  const down = page.getByTestId("capture-memo-limit-down");
  const up = page.getByTestId("capture-memo-limit-up");
  await expect(value).toHaveText("No memo limit");
  await expect(down).toBeDisabled();
  await screenshot(page, "idle");
  await up.click();
  await expect(value).toHaveText("Max 1 memo");
  await down.click();
  await expect(value).toHaveText("No memo limit");
  for (let i = 0; i < 9; i++) await up.click();
  await expect(value).toHaveText("Max 9 memos");
  await expect(up).toBeDisabled();
  await down.click();
  await expect(value).toHaveText("Max 8 memos");
});

test("an error context cannot be queued, not even with Return", async ({ host, page }) => {
  await openPanel(host, page);
  await capture(host, { kind: "error", message: "boom" });
  await expect(page.getByTestId("capture-warning")).toHaveText("boom");
  await page.keyboard.press("Enter");
  await page.getByTestId("capture-classify").click({ force: true });
  expect(await enqueued(page)).toEqual([]);
  expect(await calls(host, "window.hide")).toEqual([]);
});

test("a failed enqueue keeps the capture on screen and says why", async ({ host, page }) => {
  await openPanel(host, page);
  await capture(host, { kind: "self", appName: "Quenlow" });
  // The bridge is frozen: a copy whose broadcasts fail stands in for it.
  await page.evaluate(() => {
    window.__QUENLOW__ = { ...window.__QUENLOW__!, emit: () => Promise.reject({ code: "event", message: "the bridge is closed" }) };
  });
  await page.getByTestId("capture-classify").click();
  await expect(page.getByTestId("capture-enqueue-error")).toHaveText("Couldn't queue this capture: the bridge is closed");
  await expect(page.getByTestId("capture-title")).toHaveText("No outside context");
  expect(await calls(host, "window.hide")).toEqual([]);
  await screenshot(page, "enqueue-failed");
});

test("the panel is 680 wide and as tall as its content, between 60 and 600", async ({ host, page }) => {
  await openPanel(host, page);
  const last = async () => {
    const sizes = await calls(host, "window.set_size");
    return sizes.length ? { width: sizes[sizes.length - 1].width, height: sizes[sizes.length - 1].height as number } : null;
  };
  const shellHeight = () => page.getByTestId("capture-interface").evaluate((el) => Math.ceil(el.scrollHeight));

  await expect.poll(last).not.toBeNull();
  const idle = (await last())!;
  expect(idle).toEqual({ width: 680, height: await shellHeight() });
  expect(idle.height).toBeGreaterThanOrEqual(60);

  await capture(host, { kind: "self", appName: "Quenlow" });
  await expect(page.getByTestId("capture-card")).toBeVisible();
  await expect.poll(async () => (await last())!.height).toBe(await shellHeight());
  const withCard = (await last())!.height;
  expect(withCard).toBeGreaterThan(idle.height + 100);

  const toggle = page.getByRole("button", { name: "Add agent guidelines" });
  await toggle.click();
  await expect.poll(async () => (await last())!.height).toBeGreaterThan(withCard);
  await toggle.click();
  await expect.poll(async () => (await last())!.height).toBe(withCard);

  // Content taller than the highest panel is cut at 600.
  await page.getByTestId("capture-interface").evaluate((el) => {
    const tall = document.createElement("div");
    tall.style.height = "900px";
    el.appendChild(tall);
  });
  await expect.poll(async () => (await last())!.height).toBe(600);
  expect((await last())!.width).toBe(680);
});

test("a capture that brought the panel up before its page listened shows once the page loads", async ({ host, page }) => {
  await host.invoke("trigger_capture_command");
  // The capture's events went out to no page at all.
  await expect.poll(async () => (await host.log()).some((e) => e.call === "event.deliver" && e.label === "capture" && e.event === "capture://context")).toBe(true);
  await openPanel(host, page);
  await expect(page.getByTestId("capture-card")).toBeVisible();
  await expect(page.getByTestId("capture-title")).not.toHaveText("Grabbing your context…");

  // Hidden, the panel has no capture to show: a page that loads then starts empty.
  await page.keyboard.press("Escape");
  await expect.poll(async () => (await calls(host, "window.hide")).length).toBe(1);
  await page.reload();
  await expect(page.getByTestId("capture-interface")).toBeVisible();
  await expect(page.getByTestId("capture-card")).toHaveCount(0);
});

test("Escape while grabbing hides the panel; the next capture starts from the loading card", async ({ host, page }) => {
  await openPanel(host, page);
  await host.post("emit", { event: "capture://start" });
  await expect(page.getByTestId("capture-title")).toHaveText("Grabbing your context…");
  await expect(page.getByTestId("capture-classify")).toBeDisabled();
  await page.keyboard.press("Escape");
  await expect.poll(async () => (await calls(host, "window.hide")).length).toBe(1);
  await expect(page.getByTestId("capture-card")).toHaveCount(0);

  // A context that arrives late is held, and replaced when the next capture starts.
  await host.post("emit", { event: "capture://context", payload: { kind: "self", appName: "Quenlow" } });
  await expect(page.getByTestId("capture-title")).toHaveText("No outside context");
  await host.post("emit", { event: "capture://start" });
  await expect(page.getByTestId("capture-title")).toHaveText("Grabbing your context…");
  expect(await enqueued(page)).toEqual([]);
});

test("where a compositor blends the panel it is a rounded card; without one it fills its window, square", async ({ host, page }) => {
  await openPanel(host, page);
  await capture(host, tab("https://example.com/a", "A page", { kind: "generic", title: "A page" }));
  const box = page.locator(".capture-box");
  await expect(box).toBeVisible();
  // The headless screen composites: the panel asked for see-through and is see-through.
  await expect(page.locator("html")).not.toHaveClass(/is-opaque-window/);
  expect(await box.evaluate((el) => getComputedStyle(el).borderTopLeftRadius)).toBe("18px");
  await screenshot(page, "composited");

  // A screen without a compositor, as the host tells it.
  await page.route("**/__ipc/invoke**", async (route) => {
    const body = route.request().postData() ?? "";
    if (body.includes('"window_see_through"')) return route.fulfill({ contentType: "application/json", body: '{"ok":false}' });
    return route.fallback();
  });
  await page.reload();
  await expect(page.getByTestId("capture-interface")).toBeVisible();
  await capture(host, tab("https://example.com/a", "A page", { kind: "generic", title: "A page" }));
  await expect(page.locator("html")).toHaveClass(/is-opaque-window/);
  expect(await box.evaluate((el) => getComputedStyle(el).borderTopLeftRadius)).toBe("0px");
  expect(await box.evaluate((el) => getComputedStyle(el).backgroundColor)).not.toMatch(/\/ 0\.9|, 0\.9/);
  await screenshot(page, "no-compositor");
});
