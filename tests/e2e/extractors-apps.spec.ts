// The extractors of the single-page sites in real Chromium: identity from the address, the
// page's data objects only while they describe it, and refused surfaces.
import { test, expect } from "@playwright/test";
import { expectAnswer, extract, html, noValue, other, run } from "./extractor-harness";

const json = (value: unknown) => JSON.stringify(value).replace(/</g, "\\u003c");
const globals = (vars: Record<string, unknown>) =>
  `<script>${Object.entries(vars)
    .map(([k, v]) => `var ${k} = ${json(v)};`)
    .join("")}</script>`;

const UPLOADER = "UCuploaderuploaderuploader";
const GUEST = "UCguestguestguestguestgue";

// A video credited to two channels: the owner opens a dialog listing both.
function twoChannelData(videoId: string) {
  const item = (name: string, id: string, base: string) => ({
    listItemViewModel: {
      title: { content: name },
      rendererContext: { commandContext: { onTap: { innertubeCommand: { browseEndpoint: { browseId: id, canonicalBaseUrl: base } } } } },
    },
  });
  return {
    currentVideoEndpoint: { watchEndpoint: { videoId } },
    contents: {
      results: [
        { videoPrimaryInfoRenderer: { title: { runs: [{ text: "ignored" }] } } },
        {
          videoSecondaryInfoRenderer: {
            owner: {
              videoOwnerRenderer: {
                title: { runs: [{ text: "Guest" }, { text: " and Uploader" }] },
                navigationEndpoint: {
                  showDialogCommand: {
                    panel: {
                      items: [item("Guest", GUEST, "/@guest"), { listItemViewModel: { title: { content: "Menu" } } }, item("Uploader", UPLOADER, "/@uploader")],
                    },
                  },
                },
              },
            },
            attributedDescription: { content: "From the initial data" },
          },
        },
      ],
    },
  };
}

test.describe("youtube", () => {
  test("a video of two channels, uploader first, start time from the address", async ({ page }) => {
    const head =
      `<title>Song - YouTube</title>` +
      globals({
        ytInitialData: twoChannelData("abc123"),
        ytInitialPlayerResponse: { videoDetails: { videoId: "abc123", channelId: UPLOADER, author: "Uploader", shortDescription: "Line one\n\n\n\nLine two" } },
      });
    const body = `<div id="title"><h1>Song  title</h1></div><video width="320" height="180"></video>`;
    const answer = await extract(page, "youtube", "https://www.youtube.com/watch?v=abc123&t=95s", html(head, body));
    expectAnswer(answer, {
      kind: "youtube",
      pageKind: "watch",
      videoId: "abc123",
      title: "Song  title",
      channel: "Uploader",
      channels: [
        { name: "Uploader", channelId: UPLOADER, channelUrl: "https://www.youtube.com/@uploader", handle: "uploader" },
        { name: "Guest", channelId: GUEST, channelUrl: "https://www.youtube.com/@guest", handle: "guest" },
      ],
      description: "Line one\n\nLine two",
      thumbnailUrl: "https://i.ytimg.com/vi/abc123/hqdefault.jpg",
      timestampSeconds: 95,
      warnings: [],
    });
  });

  test("after navigating in place to another video nothing of the previous one is kept", async ({ page }) => {
    const head = globals({
      ytInitialData: twoChannelData("old1"),
      ytInitialPlayerResponse: { videoDetails: { videoId: "old1", channelId: UPLOADER, author: "Uploader", shortDescription: "Old description" } },
    });
    const body = `<div id="title"><h1>Old title</h1></div><div id="description-inline-expander">Old box</div><div id="owner"><ytd-channel-name><a>Old owner</a></ytd-channel-name></div>`;
    await extract(page, "youtube", "https://www.youtube.com/watch?v=old1", html(head, body));
    await page.evaluate(() => {
      history.pushState({}, "", "/watch?v=new2");
      document.querySelector("#title h1")!.textContent = "New title";
      document.querySelector("#description-inline-expander")!.textContent = "New box text …more";
      document.querySelector("#owner a")!.textContent = "New owner";
    });
    expectAnswer(await run(page, "youtube"), {
      kind: "youtube",
      pageKind: "watch",
      videoId: "new2",
      title: "New title",
      channel: "New owner",
      channels: [{ name: "New owner", channelId: null, channelUrl: null, handle: null }],
      description: "New box text",
      thumbnailUrl: "https://i.ytimg.com/vi/new2/hqdefault.jpg",
      timestampSeconds: null,
      warnings: [],
    });
  });

  test("short link, and a watch page without any channel warns", async ({ page }) => {
    const answer = await extract(page, "youtube", "https://youtu.be/xyz789?t=12", html("<title>Clip - YouTube</title>"));
    expect([answer.videoId, answer.title, answer.channel, answer.channels, answer.timestampSeconds]).toEqual(["xyz789", "Clip", null, [], 12]);
    expect(answer.warnings).toEqual([noValue("channels")]);
  });

  test("channel page", async ({ page }) => {
    const head =
      `<title>Stale - YouTube</title><meta name="description" content="stale page description">` +
      globals({ ytInitialData: { metadata: { channelMetadataRenderer: { externalId: UPLOADER, title: "Uploader", description: " Music. ", ownerUrls: ["http://www.youtube.com/@uploader"] } } } });
    const answer = await extract(page, "youtube", "https://www.youtube.com/@Uploader/videos", html(head));
    expectAnswer(answer, {
      kind: "youtube",
      pageKind: "channel",
      channelId: UPLOADER,
      channelHandle: "Uploader",
      channelName: "Uploader",
      channelUrl: `https://www.youtube.com/channel/${UPLOADER}`,
      channelDescription: "Music.",
      warnings: [],
    });
  });

  test("a feed is refused", async ({ page }) => {
    const answer = await extract(page, "youtube", "https://www.youtube.com/feed/subscriptions", html("<title>x</title>"));
    expectAnswer(answer, other("youtube", "unsupported YouTube surface (/feed/subscriptions); refusing to extract to avoid stale DOM"));
  });
});

test.describe("twitter", () => {
  test("a post", async ({ page }) => {
    const head =
      `<meta property="og:title" content="Ada Lovelace (@ada) on X"><meta property="og:description" content="“Notes on the engine”">` +
      `<meta property="og:image" content="https://pbs.twimg.com/media/card.jpg">`;
    const body =
      `<a href="/ada/status/1"><time datetime="2020-01-01T00:00:00.000Z"></time></a>` +
      `<article><a href="/ada/status/1777"><time datetime="2026-03-04T05:06:07.000Z"></time></a>` +
      `<div data-testid="tweetPhoto"><img src="https://pbs.twimg.com/media/one.jpg"></div>` +
      `<img src="https://pbs.twimg.com/media/two.jpg"><img src="https://pbs.twimg.com/profile_images/face.jpg"></article>`;
    const answer = await extract(page, "twitter", "https://x.com/ada/status/1777/photo/1", html(head, body));
    expectAnswer(answer, {
      kind: "twitter",
      pageKind: "tweet",
      handle: "ada",
      authorName: "Ada Lovelace",
      statusId: "1777",
      text: "Notes on the engine",
      timestamp: "2026-03-04T05:06:07.000Z",
      tweetUrl: "https://x.com/ada/status/1777",
      images: ["https://pbs.twimg.com/media/one.jpg", "https://pbs.twimg.com/media/two.jpg", "https://pbs.twimg.com/media/card.jpg"],
      warnings: [],
    });
  });

  test("a profile's likes tab, without the signed-in user's avatar", async ({ page }) => {
    const head = `<meta property="og:title" content="Grace Hopper on X"><meta property="og:description" content='"Admiral"'>`;
    const body =
      `<nav><div data-testid="UserAvatar-Container-me"><img src="https://pbs.twimg.com/profile_images/me.jpg"></div></nav>` +
      `<div data-testid="UserAvatar-Container-Grace"><img src="https://pbs.twimg.com/profile_images/grace.jpg"></div>`;
    const answer = await extract(page, "twitter", "https://twitter.com/grace/likes", html(head, body));
    expectAnswer(answer, {
      kind: "twitter",
      pageKind: "profile",
      handle: "grace",
      displayName: "Grace Hopper",
      bio: "Admiral",
      profileUrl: "https://x.com/grace",
      avatarUrl: "https://pbs.twimg.com/profile_images/grace.jpg",
      warnings: [],
    });
  });

  const refused: Array<[string, string]> = [
    ["https://x.com/home", "/home"],
    ["https://x.com/Explore", "/Explore"],
    ["https://x.com/ada/lists", "/ada/lists"],
  ];
  for (const [url, path] of refused) {
    test(`refuses ${path}`, async ({ page }) => {
      const answer = await extract(page, "twitter", url, html("<title>x</title>", `<div data-testid="tweetText">stale</div>`));
      expectAnswer(answer, other("twitter", `unsupported X surface (${path}); refusing to extract to avoid stale DOM`));
    });
  }
});

test.describe("instagram", () => {
  const reelPage = (ogShortcode: string, scripts = "") =>
    html(
      `<meta property="og:url" content="https://www.instagram.com/reel/${ogShortcode}/">` +
        `<meta property="og:title" content="Old Author on Instagram: &quot;old caption&quot;">` +
        `<meta name="description" content="12.5K likes, 1,234 comments - olduser on May 1, 2026: &quot;old caption&quot;.">` +
        `<meta property="og:image" content="https://cdn.example/old.jpg">${scripts}`,
      `<div style="height:100vh"><section><video poster="https://cdn.example/poster-new.jpg" style="width:300px;height:500px"></video>` +
        `<a href="/newuser/">newuser</a><span dir="auto">newuser</span><span dir="auto">The new reel's caption</span></section></div>` +
        `<div><section><video style="width:300px;height:500px"></video><a href="/other/">other</a></section></div>`,
    );

  test("fresh meta tags of a reel", async ({ page }) => {
    const answer = await extract(page, "instagram", "https://www.instagram.com/reel/OLD1/", reelPage("OLD1"));
    expectAnswer(answer, {
      kind: "instagram",
      pageKind: "reel",
      shortcode: "OLD1",
      username: "olduser",
      fullName: "Old Author",
      caption: "old caption",
      likes: 12500,
      commentCount: 1234,
      postedAt: "May 1, 2026",
      image: "https://cdn.example/poster-new.jpg",
      url: "https://www.instagram.com/reel/OLD1/",
      warnings: [],
    });
  });

  test("a feed that moved on to the next reel takes nothing from the stale tags", async ({ page }) => {
    const answer = await extract(page, "instagram", "https://www.instagram.com/reels/NEW2/", reelPage("OLD1"));
    expectAnswer(answer, {
      kind: "instagram",
      pageKind: "reel",
      shortcode: "NEW2",
      username: "newuser",
      fullName: null,
      caption: "The new reel's caption",
      likes: null,
      commentCount: null,
      postedAt: null,
      image: "https://cdn.example/poster-new.jpg",
      url: "https://www.instagram.com/reel/NEW2/",
      warnings: [],
    });
  });

  test("the media record of a post", async ({ page }) => {
    const record = {
      require: [{ items: [{ code: "POST3", caption: { text: "From the record" }, user: { username: "cam", full_name: "Cam Era" }, like_count: 7, comment_count: 2, taken_at: 1700000000, image_versions2: { candidates: [{ url: "https://cdn.example/p.jpg" }] } }] }],
    };
    const scripts = `<script type="application/json">{ broken POST3</script><script type="application/json">${json(record)}</script>`;
    const answer = await extract(page, "instagram", "https://www.instagram.com/p/POST3/", reelPage("OLD1", scripts));
    expect(answer).toMatchObject({
      pageKind: "post",
      username: "cam",
      fullName: "Cam Era",
      caption: "From the record",
      likes: 7,
      commentCount: 2,
      postedAt: "2023-11-14T22:13:20.000Z",
      image: "https://cdn.example/p.jpg",
      url: "https://www.instagram.com/p/POST3/",
      warnings: [],
    });
  });

  test("a profile with fresh counts", async ({ page }) => {
    const head =
      `<meta property="og:title" content="Nat Geo (@natgeo) • Instagram photos and videos">` +
      `<meta name="description" content="12.5K Followers, 1,234 Following, 1 Post - See photos">`;
    const body = `<header><img alt="natgeo's profile picture" src="/pic.jpg"><span dir="auto">natgeo</span><span dir="auto">1,234</span><div dir="auto">Taking our   understanding further</div></header>`;
    const answer = await extract(page, "instagram", "https://www.instagram.com/natgeo/tagged/", html(head, body));
    expectAnswer(answer, {
      kind: "instagram",
      pageKind: "profile",
      username: "natgeo",
      fullName: "Nat Geo",
      bio: "Taking our understanding further",
      followers: 12500,
      following: 1234,
      posts: 1,
      avatarUrl: "https://www.instagram.com/pic.jpg",
      url: "https://www.instagram.com/natgeo/",
      warnings: [],
    });
  });

  test("explore is refused", async ({ page }) => {
    const answer = await extract(page, "instagram", "https://www.instagram.com/explore/", html(""));
    expectAnswer(answer, other("instagram", "unsupported Instagram surface (/explore/); refusing to extract to avoid stale DOM"));
  });
});

test.describe("github", () => {
  test("a repository", async ({ page }) => {
    const body =
      `<p class="f4 my-3"> A tool </p><span itemprop="programmingLanguage">Rust</span>` +
      `<a class="topic-tag">cli </a><a class="topic-tag">cli</a><a class="topic-tag">rust</a>` +
      `<span id="repo-stars-counter-star" title="12,345">12.3k</span><a href="/o/r/forks"><strong>1.2k</strong></a>` +
      `<div id="readme"><div class="markdown-body"><h1>R</h1><p>Read <a href="https://docs.example/">docs</a></p></div></div>`;
    const answer = await extract(page, "github", "https://github.com/o/r", html(`<link rel="canonical" href="https://github.com/o/r">`, body));
    expectAnswer(answer, {
      kind: "github",
      pageKind: "repo",
      owner: "o",
      repo: "r",
      repoFullName: "o/r",
      description: "A tool",
      primaryLanguage: "Rust",
      topics: ["cli", "rust"],
      stars: 12345,
      forks: 1200,
      bodyText: "R\n\nRead docs",
      bodyLinks: [{ text: "docs", href: "https://docs.example/" }],
      url: "https://github.com/o/r",
      warnings: [],
    });
  });

  test("the files tab of a pull request", async ({ page }) => {
    const body =
      `<bdi class="markdown-title">Fix it</bdi><span class="State State--merged">Merged</span>` +
      `<a href="/o/r/labels/bug" data-name="bug">bug</a><a href="/o/r/labels/ui">ui</a>` +
      `<div data-testid="sidebar-assignees"><a href="/alice">alice</a><a data-hovercard-type="user">@bob</a></div>` +
      `<div class="comment-body">Body</div>`;
    const answer = await extract(page, "github", "https://github.com/o/r/pull/42/files", html("", body));
    expectAnswer(answer, {
      kind: "github",
      pageKind: "pull",
      owner: "o",
      repo: "r",
      repoFullName: "o/r",
      number: "42",
      title: "Fix it",
      status: "Merged",
      labels: ["bug", "ui"],
      assignees: ["alice", "bob"],
      bodyText: "Body",
      bodyLinks: [],
      url: "https://github.com/o/r/pull/42/files",
      warnings: [],
    });
  });

  const refused = ["/o/r/pulls", "/settings/profile", "/features/actions"];
  for (const path of refused) {
    test(`refuses ${path}`, async ({ page }) => {
      const answer = await extract(page, "github", `https://github.com${path}`, html("<title>x</title>"));
      expectAnswer(answer, other("github", `unsupported GitHub surface (${path}); refusing to extract to avoid stale DOM`));
    });
  }
});

test.describe("producthunt", () => {
  test("a product without a vote button", async ({ page }) => {
    const head = `<meta property="og:title" content="Widget — Product Hunt"><meta name="description" content="Tiny widgets">`;
    const body = `<main><h1>Widget</h1><a href="/topics/tools">Tools</a><a href="/topics/tools"> Tools </a><div data-test="maker-x"><a>Mia</a></div></main>`;
    const answer = await extract(page, "producthunt", "https://www.producthunt.com/products/widget", html(head, body));
    expectAnswer(answer, {
      kind: "producthunt",
      pageKind: "product",
      slug: "widget",
      name: "Widget",
      tagline: "Tiny widgets",
      upvotes: null,
      maker: "Mia",
      image: null,
      url: "https://www.producthunt.com/products/widget",
      bodyText: "Widget\nTools Tools\nMia",
      bodyLinks: [
        { text: "Tools", href: "https://www.producthunt.com/topics/tools" },
      ],
      topics: ["Tools"],
      warnings: [],
    });
  });

  test("upvotes from a labelled button", async ({ page }) => {
    const body = `<button data-test="vote-button">Upvote</button><button aria-label="Upvote (1,204)">▲</button>`;
    const answer = await extract(page, "producthunt", "https://www.producthunt.com/posts/widget", html("<title>x</title>", body));
    expect(answer.upvotes).toBe(1204);
  });
});

test.describe("reddit", () => {
  test("a subreddit's top listing", async ({ page }) => {
    const head = `<meta property="og:title" content="r/rust">`;
    const body = `<shreddit-subreddit-header subscribers="312,000" description="All things Rust"></shreddit-subreddit-header><main>Posts</main>`;
    const answer = await extract(page, "reddit", "https://www.reddit.com/r/rust/top/", html(head, body));
    expectAnswer(answer, {
      kind: "reddit",
      pageKind: "subreddit",
      subreddit: "rust",
      title: "r/rust",
      description: "All things Rust",
      subscribers: 312000,
      url: "https://www.reddit.com/r/rust",
      bodyText: "Posts",
      bodyLinks: [],
      warnings: [],
    });
  });

  test("a post", async ({ page }) => {
    const body =
      `<a href="/user/outside">u/outside</a><shreddit-post author="ferris" score="-3" comment-count="1,024">` +
      `<div slot="text-body"><p>Hello <a href="https://crates.example/">crate</a></p></div></shreddit-post>`;
    const answer = await extract(page, "reddit", "https://old.reddit.com/r/rust/comments/abc12/hello/", html("<h1>Hello post</h1>", body));
    expectAnswer(answer, {
      kind: "reddit",
      pageKind: "post",
      subreddit: "rust",
      postId: "abc12",
      title: "Hello post",
      author: "ferris",
      upvotes: -3,
      commentCount: 1024,
      url: "https://www.reddit.com/r/rust/comments/abc12",
      description: null,
      body: "Hello crate",
      bodyLinks: [{ text: "crate", href: "https://crates.example/" }],
      warnings: [],
    });
  });

  test("a wiki page is refused", async ({ page }) => {
    const answer = await extract(page, "reddit", "https://www.reddit.com/r/rust/wiki", html("<h1>x</h1>"));
    expectAnswer(answer, other("reddit", "unsupported Reddit surface (/r/rust/wiki); refusing to extract to avoid stale DOM"));
  });
});

