import { describe, expect, it } from "vitest";
import type { CapturedContext } from "../../services/capturedContext";
import { present } from "./presentation";

const tab = (extraction: Record<string, unknown>, title: string | null = "Tab", url: string | null = "https://www.example.org/a"): CapturedContext => ({
  kind: "browser-tab",
  appName: "Chromium",
  title,
  url,
  extraction: { kind: "generic", warnings: [], ...extraction },
});

// The capture script's reason for a Chromium-family browser started without a debugging port.
const NO_PORT = "Chromium has no debugging port open. Quit it and start it again with --remote-debugging-port=9222, then capture again.";

const chipLabels = (c: CapturedContext) => present(c).chips.map((chip) => chip.label);

describe("context card presentation", () => {
  it.each<[string, CapturedContext, { title?: string; subtitle?: string | null; chips?: string[]; warning?: string | null; warningLines?: 1 | 2; app?: string | null }]>([
    [
      "a long note body is cut to 119 characters and an ellipsis",
      { kind: "note", appName: "Notes", title: "N", body: "x".repeat(300), folder: "Work", modifiedAt: null, locked: false },
      { subtitle: `${"x".repeat(119)}…`, chips: ["Work"] },
    ],
    [
      "a locked note shows no body and a Locked chip",
      { kind: "note", appName: "Notes", title: null, body: "secret", folder: null, modifiedAt: null, locked: true },
      { title: "(untitled note)", subtitle: null, chips: ["Locked"] },
    ],
    [
      "a Spotify track of 245,600 ms shows 4:06",
      {
        kind: "now-playing",
        appName: "Spotify",
        source: "spotify",
        playerState: "playing",
        track: { name: "Song", artist: "Band", album: null, durationMs: 245600, genre: "", releaseYear: 2001 },
      },
      { subtitle: "Band", chips: ["4:06", "2001"] },
    ],
    [
      "a YouTube watch page at 83 seconds shows @ 1:23",
      tab({ kind: "youtube", pageKind: "watch", title: "Video", channel: "Chan", timestampSeconds: 83 }),
      { title: "Video", subtitle: "Chan", chips: ["@ 1:23"] },
    ],
    [
      "generic structured data gives up to three distinct types",
      tab({ kind: "generic", structuredData: [{ "@type": "Article" }, { "@type": ["NewsArticle", "Article"] }, { "@type": "WebPage" }, { "@type": "Person" }] }),
      { subtitle: "example.org", chips: ["Article", "NewsArticle", "WebPage"] },
    ],
    [
      "warnings name each label once and hide the chips",
      tab({ kind: "hackernews", pageKind: "story", score: 3, warnings: [{ field: "title" }, { field: "name" }, { field: "displayName" }] }),
      { chips: [], warning: "Some details couldn't be read from this page (the title and the name). The rest was captured." },
    ],
    [
      "three labels join with a serial comma, unknown fields read as some content",
      tab({ kind: "github", pageKind: "repo", warnings: [{ field: "stars" }, { field: "price" }, { field: "rating" }] }),
      { warning: "Some details couldn't be read from this page (some content, the price, and the rating). The rest was captured." },
    ],
    [
      "a failed extraction with an address gives the generic warning",
      tab({ kind: "failed", extractor: "generic", reason: "No access" }, null),
      { title: "https://www.example.org/a", subtitle: "example.org", warning: "Some details couldn't be read from this page. The rest was captured." },
    ],
    [
      "a failed extraction without title or address gives its reason",
      tab({ kind: "failed", extractor: "unknown", reason: "This browser's tabs can't be read." }, null, null),
      { title: "(untitled page)", subtitle: null, warning: "This browser's tabs can't be read.", warningLines: 2 },
    ],
    [
      "a browser without a debugging port shows how to start it, on up to two lines",
      tab({ kind: "failed", extractor: "generic", reason: NO_PORT }, "Docs", null),
      { title: "Docs", warning: NO_PORT, warningLines: 2 },
    ],
    [
      "another failure of a titled tab keeps the generic one-line warning",
      tab({ kind: "failed", extractor: "generic", reason: "Chromium did not answer in time, so the page could not be read." }, "Docs", null),
      { warning: "Some details couldn't be read from this page. The rest was captured.", warningLines: 1 },
    ],
    [
      "an unknown page kind of a site falls back to the tab and the site's label",
      tab({ kind: "youtube", pageKind: "other" }, null, null),
      { title: "(youtube)", subtitle: null, chips: [] },
    ],
    [
      "an app whose window title is its name shows no app beside the pill",
      { kind: "app", appName: "Editor", bundlePath: null, bundleId: null, windowTitle: "Editor", selectedText: "pick", document: { name: "a.txt", path: "/a.txt" } },
      { app: null, subtitle: "“pick”", chips: ["a.txt"] },
    ],
    [
      "a mail without sender shows its cut body and the recipients",
      { kind: "mail", appName: "Mail", subject: null, sender: null, recipient: "a@b.c, d@e.f", dateReceived: null, body: "Hello" },
      { title: "(no subject)", subtitle: "Hello", chips: ["To a@b.c, d@e.f"] },
    ],
    [
      "Amazon and IMDb ratings carry the count only when present",
      tab({ kind: "imdb", pageKind: "title", rating: 8.1, ratingCount: null, runtime: "2h", year: 1999, director: "D" }),
      { subtitle: "Directed by D", chips: ["★ 8.1", "2h", "1999"] },
    ],
    [
      "a YouTube channel shows its handle",
      tab({ kind: "youtube", pageKind: "channel", channelName: null, channelHandle: "lab", channelId: "UC123" }, "Lab - YouTube"),
      { title: "Lab - YouTube", subtitle: "@lab", chips: [] },
    ],
    [
      "an X profile without name or handle falls back, with the bio under it",
      tab({ kind: "twitter", pageKind: "profile", handle: null, displayName: null, bio: "b".repeat(200) }, null),
      { title: "(profile)", subtitle: `${"b".repeat(139)}…` },
    ],
    [
      "a Hacker News comment is named by its author",
      tab({ kind: "hackernews", pageKind: "comment", author: "dang", text: "Please keep it civil." }),
      { title: "dang on Hacker News", subtitle: "Please keep it civil.", chips: [] },
    ],
    [
      "a GitHub repository shows stars and language",
      tab({ kind: "github", pageKind: "repo", repoFullName: "acme/tool", description: null, primaryLanguage: "Rust", stars: 0 }),
      { title: "acme/tool", subtitle: "Rust", chips: ["★ 0", "Rust"] },
    ],
    [
      "a Reddit post names its subreddit and author",
      tab({ kind: "reddit", pageKind: "post", title: "Ask", subreddit: "rust", author: "ferris", upvotes: -2, commentCount: 0 }),
      { title: "Ask", subtitle: "r/rust · ferris", chips: ["-2 upvotes", "0 comments"] },
    ],
    [
      "an Instagram profile with a name shows the handle under it",
      tab({ kind: "instagram", pageKind: "profile", username: "natgeo", fullName: "National Geographic", followers: 12500 }),
      { title: "National Geographic", subtitle: "@natgeo", chips: ["12500 followers"] },
    ],
    [
      "an Instagram post whose title is the handle shows no handle again",
      tab({ kind: "instagram", pageKind: "post", username: "cam", fullName: null, caption: null, likes: null, commentCount: 4 }),
      { title: "@cam", subtitle: null, chips: ["4 comments"] },
    ],
    [
      "an Amazon product without a price shows its brand",
      tab({ kind: "amazon", pageKind: "product", title: "Kettle", price: null, currency: "EUR", brand: "Acme", rating: null }),
      { subtitle: "Acme", chips: [] },
    ],
  ])("%s", (_name, context, expected) => {
    const p = present(context);
    if ("title" in expected) expect(p.title).toBe(expected.title);
    if ("subtitle" in expected) expect(p.subtitle?.text ?? null).toBe(expected.subtitle);
    if ("chips" in expected) expect(chipLabels(context)).toEqual(expected.chips);
    if ("warning" in expected) expect(p.warning).toBe(expected.warning);
    if ("warningLines" in expected) expect(p.warningLines).toBe(expected.warningLines);
    if ("app" in expected) expect(p.app).toBe(expected.app);
  });

  it.each([
    ["javascript:alert(1)", null],
    ["file:///etc/passwd", null],
    ["  HTTPS://img.example/a.png ", "HTTPS://img.example/a.png"],
    ["data:image/png;base64,AAAA", "data:image/png;base64,AAAA"],
    ["data:text/html,<b>", null],
  ])("only web and inline images are shown as pictures: %s", (address, expected) => {
    expect(present(tab({ kind: "generic", image: address })).image).toBe(expected);
  });
});
