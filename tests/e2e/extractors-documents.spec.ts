// The generic, Hacker News, Wikipedia, Amazon and IMDb extractors in real Chromium.
import { test, expect } from "@playwright/test";
import { expectAnswer, extract, html, noValue, other, run, type Answer } from "./extractor-harness";

const ld = (value: unknown) => `<script type="application/ld+json">${JSON.stringify(value)}</script>`;
const anchors = (n: number, prefix = "https://out.example/") =>
  Array.from({ length: n }, (_, i) => `<a href="${prefix}${i}">link ${i}</a>`).join(" ");

test.describe("generic", () => {
  test("a page without card tags falls back to the document title and host name", async ({ page }) => {
    const answer = await extract(
      page,
      "generic",
      "https://notes.example.org/a/b?x=1",
      html(`<title>  Plain page </title><meta property="og:image" content="../img/cover.png">`, `<p>Hello   there</p>`),
    );
    expectAnswer(answer, {
      kind: "generic",
      url: "https://notes.example.org/a/b?x=1",
      title: "Plain page",
      description: null,
      siteName: "notes.example.org",
      image: "https://notes.example.org/img/cover.png",
      selection: null,
      structuredData: null,
      bodyText: "Hello there",
      bodyLinks: [],
      warnings: [noValue("description")],
    });
  });

  test("card tags, selection, content container and structured data", async ({ page }) => {
    const head =
      `<title>Doc</title><meta property="og:title" content="Card title"><meta name="description" content="About">` +
      `<meta property="og:site_name" content="Example">` +
      `<script type="application/ld+json">{ not json</script>` +
      ld({
        "@graph": [
          { "@type": "Article", name: "A", review: [1], comments: [2], author: "x" },
          "not an object",
          { "@type": "Person", name: "B", potentialAction: {} },
          { "@type": "Thing", name: "C", reviews: [], comment: "c" },
        ],
      });
    const body = `<nav><a href="https://nav.example/">Nav</a></nav><article><h1>Inside</h1><p id="s">Selected words here</p>` +
      `<a href="/rel">Relative</a></article>`;
    await extract(page, "generic", "https://example.com/post", html(head, body));
    await page.locator("#s").selectText();
    const answer = await run(page, "generic");
    expectAnswer(answer, {
      kind: "generic",
      url: "https://example.com/post",
      title: "Card title",
      description: "About",
      siteName: "Example",
      image: null,
      selection: "Selected words here",
      structuredData: [
        { "@type": "Article", name: "A", author: "x" },
        { "@type": "Person", name: "B" },
        { "@type": "Thing", name: "C" },
      ],
      bodyText: "Inside\n\nSelected words here\n\nRelative",
      bodyLinks: [{ text: "Relative", href: "https://example.com/rel" }],
      warnings: [],
    });
  });

  test("links: first 100 distinct outside addresses, resolved, first text kept", async ({ page }) => {
    const long = "w".repeat(130);
    const body =
      `<a href="https://dup.example/">First text</a><a href="https://dup.example/">Second text</a>` +
      `<a href="https://empty.example/"> </a><a href="https://empty.example/">Now named</a>` +
      `<a href="mailto:a@b.c">mail</a><a href="javascript:void 0">js</a><a href="HTTPS://CASE.example/">Case</a>` +
      `<a href="/local">Local   \n text</a><a href="https://long.example/">${long}</a>` +
      anchors(150);
    const answer = await extract(page, "generic", "https://site.example/", html("<title>t</title>", body));
    const links = answer.bodyLinks as Array<{ text: string; href: string }>;
    expect(links).toHaveLength(100);
    expect(links.slice(0, 5)).toEqual([
      { text: "First text", href: "https://dup.example/" },
      { text: "Now named", href: "https://empty.example/" },
      { text: "Case", href: "https://case.example/" },
      { text: "Local text", href: "https://site.example/local" },
      { text: "w".repeat(119) + "…", href: "https://long.example/" },
    ]);
    expect(links[99]).toEqual({ text: "link 94", href: "https://out.example/94" });
  });

  test("body text: collapsed, and cut only past 6,000 characters", async ({ page }) => {
    const cases: Array<[string, string, string]> = [
      ["6,000 stay whole", "a".repeat(6000), "a".repeat(6000)],
      ["6,001 are cut", "a".repeat(6001), "a".repeat(6000) + "…"],
      ["a cut never splits a pair", "a".repeat(5999) + "😀b", "a".repeat(5999) + "…"],
    ];
    for (const [label, text, expected] of cases) {
      const answer = await extract(page, "generic", "https://t.example/", html("<title>t</title>", `<main><p>${text}</p></main>`));
      expect(answer.bodyText, label).toBe(expected);
      await page.unrouteAll();
    }
    const spaced = await extract(
      page,
      "generic",
      "https://t.example/",
      html("<title>t</title>", `<pre>a \t  b\n\n\n\n\nc   </pre>`),
    );
    expect(spaced.bodyText).toBe("a b\n\nc");
  });

  test("structured data stops before the entry that passes about 32 KB", async ({ page }) => {
    const entries = Array.from({ length: 10 }, (_, i) => ld({ "@type": "Thing", n: i, pad: "x".repeat(5000) })).join("");
    const answer = await extract(page, "generic", "https://big.example/", html(`<title>t</title><meta name="description" content="d">${entries}`));
    const data = answer.structuredData as Answer[];
    expect(data.map((d) => d.n)).toEqual([0, 1, 2, 3, 4, 5]);
    expect(JSON.stringify(data).length).toBeLessThanOrEqual(32768);
    expect(answer.warnings).toEqual([]);
  });
});

test.describe("a strategy that throws is reported, also for optional fields", () => {
  const cases: Array<{ name: string; extractor: string; url: string; body: string; breaks: string; field: string }> = [
    {
      name: "generic title",
      extractor: "generic",
      url: "https://throws.example/",
      body: html("<title>t</title>"),
      breaks: `Object.defineProperty(document, "title", { get() { throw new Error("boom"); } })`,
      field: "title",
    },
    {
      name: "optional comment count",
      extractor: "hackernews",
      url: "https://news.ycombinator.com/item?id=1",
      body: html("", `<div class="fatitem"><span class="titleline"><a href="x">T</a></span><span class="subline"><a>3 comments</a></span></div>`),
      breaks: `Object.defineProperty(document.querySelector(".subline a"), "textContent", { get() { throw new Error("boom"); } })`,
      field: "commentCount",
    },
  ];
  for (const c of cases) {
    test(c.name, async ({ page }) => {
      await extract(page, c.extractor, c.url, c.body);
      await page.evaluate(c.breaks);
      const answer = await run(page, c.extractor);
      expect(answer[c.field]).toBeNull();
      expect(answer.warnings).toContainEqual({ field: c.field, reason: "strategy threw: boom" });
    });
  }
});

test.describe("hackernews", () => {
  const story = (subline: string, top = "") =>
    html(
      "<title>HN</title>",
      `<table class="fatitem"><tr><td><span class="titleline"><a href="https://blog.example.com/post">A story</a>` +
        `<span class="sitestr">blog.example.com</span></span></td></tr><tr><td class="subtext"><span class="subline">` +
        `<span class="score">1,234 points</span> by <a class="hnuser">pg</a> ${subline}</span></td></tr>` +
        `${top}</table>`,
    );
  const cases: Array<{ name: string; url: string; body: string; expected: Answer }> = [
    {
      name: "story with comments",
      url: "https://news.ycombinator.com/item?id=4242",
      body: story(`| <a href="item?id=4242">1,024&nbsp;comments</a>`),
      expected: {
        kind: "hackernews",
        pageKind: "story",
        itemId: "4242",
        title: "A story",
        linkedDomain: "blog.example.com",
        score: 1234,
        commentCount: 1024,
        author: "pg",
        text: null,
        bodyLinks: [],
        warnings: [],
      },
    },
    {
      name: "text post without comments yet",
      url: "https://news.ycombinator.com/item?id=7",
      body: story(
        `| <a href="item?id=7">discuss</a>`,
        `<tr><td><div class="toptext">Ask   this <a href="https://ref.example/">ref</a></div></td></tr>`,
      ).replace("https://blog.example.com/post", "item?id=7"),
      expected: {
        kind: "hackernews",
        pageKind: "story",
        itemId: "7",
        title: "A story",
        linkedDomain: "news.ycombinator.com",
        score: 1234,
        commentCount: null,
        author: "pg",
        text: "Ask this ref",
        bodyLinks: [{ text: "ref", href: "https://ref.example/" }],
        warnings: [],
      },
    },
    {
      name: "comment",
      url: "https://news.ycombinator.com/item?id=99",
      body: html("", `<table class="fatitem"><tr><td><a class="hnuser">dang</a><div class="commtext"> Keep it <a href="https://x.example/">civil</a> </div></td></tr></table>`),
      expected: {
        kind: "hackernews",
        pageKind: "comment",
        itemId: "99",
        author: "dang",
        text: " Keep it civil ",
        bodyLinks: [{ text: "civil", href: "https://x.example/" }],
        warnings: [],
      },
    },
    {
      name: "changed story layout warns",
      url: "https://news.ycombinator.com/item?id=5",
      body: html("", `<div class="fatitem"><span class="titleline"></span></div>`),
      expected: {
        kind: "hackernews",
        pageKind: "story",
        itemId: "5",
        title: null,
        linkedDomain: null,
        score: null,
        commentCount: null,
        author: null,
        text: null,
        bodyLinks: [],
        warnings: [noValue("title"), noValue("linkedDomain"), noValue("score"), noValue("author")],
      },
    },
    {
      name: "listing",
      url: "https://news.ycombinator.com/news",
      body: story(""),
      expected: other("hackernews", "unsupported Hacker News surface (/news); only item pages are supported"),
    },
  ];
  for (const c of cases) {
    test(c.name, async ({ page }) => expectAnswer(await extract(page, "hackernews", c.url, c.body), c.expected));
  }
});

test.describe("wikipedia", () => {
  const article = (extra: string, paragraphs: string) =>
    html(
      `<title>Lisbon - Wikipedia</title><link rel="canonical" href="https://pt.wikipedia.org/wiki/Lisboa">` +
        `<meta property="og:image" content="https://upload.example/og.jpg">`,
      `<h1 id="firstHeading"> Lisboa </h1><div id="mw-content-text"><div class="mw-parser-output">` +
        `<div class="shortdescription">Capital of Portugal</div>${extra}${paragraphs}</div></div>` +
        `<div id="footer-info-lastmod"> This page was last edited on 1 May 2026. </div>`,
    );
  test("article fields, citations removed, nested items once", async ({ page }) => {
    const body = article(
      `<table class="infobox"><tr><td><img src="//upload.example/flag.png"><span class="geo">38.7223; -9.1393</span></td></tr></table>`,
      `<p>Lisbon is the capital.[1] See <a href="/wiki/Portugal">Portugal</a>.</p><ul><li>One<ul><li>Inner</li></ul></li></ul><p> </p>`,
    );
    const answer = await extract(page, "wikipedia", "https://pt.wikipedia.org/wiki/Lisboa", body);
    expectAnswer(answer, {
      kind: "wikipedia",
      pageKind: "article",
      title: "Lisboa",
      language: "pt",
      lastModified: "This page was last edited on 1 May 2026.",
      description: "Capital of Portugal",
      articleUrl: "https://pt.wikipedia.org/wiki/Lisboa",
      image: "https://upload.example/flag.png",
      coordinates: "38.7223; -9.1393",
      bodyText: "Lisbon is the capital. See Portugal.\nOneInner",
      bodyLinks: [{ text: "Portugal", href: "https://pt.wikipedia.org/wiki/Portugal" }],
      warnings: [],
    });
  });

  test("no coordinates, long article capped at 6,001", async ({ page }) => {
    const paragraphs = Array.from({ length: 200 }, (_, i) => `<p>${String(i).padStart(3, "0")} ${"z".repeat(96)}</p>`).join("");
    const answer = await extract(page, "wikipedia", "https://en.wikipedia.org/wiki/Long", article("", paragraphs));
    expect(answer.coordinates).toBeNull();
    expect(answer.image).toBe("https://upload.example/og.jpg");
    expect(answer.warnings).toEqual([]);
    const text = answer.bodyText as string;
    expect(text.length).toBeLessThanOrEqual(6001);
    expect(text.startsWith("000 ")).toBe(true);
    expect(text).toContain("059 ");
  });

  test("a page outside the articles is refused", async ({ page }) => {
    const answer = await extract(page, "wikipedia", "https://en.wikipedia.org/w/index.php?search=x", article("", "<p>x</p>"));
    expectAnswer(answer, other("wikipedia", "unsupported Wikipedia surface (/w/index.php); refusing to extract"));
  });
});

test.describe("amazon", () => {
  const product = (data: unknown, dom: string) =>
    html(`<title>Amazon</title>${data ? ld(data) : ""}<link rel="canonical" href="https://www.amazon.de/dp/B0ABCDEF12">`, dom);
  const priced = (shown: string) =>
    `<span id="productTitle"> Kettle </span><div class="a-price"><span class="a-offscreen">${shown}</span></div>`;
  const cases: Array<[string, string, string | null]> = [
    ["1.234,56 €", "1234.56", "EUR"],
    ["12,99", "12.99", null],
    ["1,299", "1299", null],
    ["$1,299.50", "1299.50", "USD"],
    ["£ 7", "7", "GBP"],
  ];
  for (const [shown, price, currency] of cases) {
    test(`price shown as ${shown}`, async ({ page }) => {
      const answer = await extract(page, "amazon", "https://www.amazon.de/Kettle/dp/B0ABCDEF12/ref=x", product(null, priced(shown)));
      expect([answer.price, answer.currency]).toEqual([price, currency]);
    });
  }

  test("product data first, page elements after it, bullets and links", async ({ page }) => {
    const data = {
      "@type": ["Product"],
      name: " Kettle Pro ",
      brand: { name: "Acme" },
      image: [{ url: "/img/k.jpg" }],
      offers: [{ price: 19.9, priceCurrency: "GBP" }],
      aggregateRating: { ratingValue: "4.6", ratingCount: "1,234" },
    };
    const dom =
      `<div id="acrPopover" title="4.5 out of 5 stars"></div>` +
      `<div id="feature-bullets"><ul><li>Boils <a href="https://a.example/">fast</a></li></ul></div>` +
      `<div id="productDescription"> </div><div id="aplus"><p>Steel <a href="https://a.example/">again</a> <a href="https://b.example/">b</a></p></div>`;
    const answer = await extract(page, "amazon", "https://www.amazon.co.uk/gp/product/B0ABCDEF12", product(data, dom));
    expectAnswer(answer, {
      kind: "amazon",
      pageKind: "product",
      asin: "B0ABCDEF12",
      title: "Kettle Pro",
      price: "19.9",
      currency: "GBP",
      rating: 4.6,
      ratingCount: 1234,
      brand: "Acme",
      image: "https://www.amazon.co.uk/img/k.jpg",
      url: "https://www.amazon.de/dp/B0ABCDEF12",
      bodyText: "Boils fast\n\nSteel again b",
      bodyLinks: [
        { text: "fast", href: "https://a.example/" },
        { text: "b", href: "https://b.example/" },
      ],
      warnings: [],
    });
  });

  test("rating sentence and review count from the page", async ({ page }) => {
    const dom = `${priced("$5")}<div id="acrPopover" title="4.5 out of 5 stars"></div><span id="acrCustomerReviewText">2,345 ratings</span>`;
    const answer = await extract(page, "amazon", "https://www.amazon.com/dp/B0ABCDEF12", product(null, dom));
    expect([answer.rating, answer.ratingCount, answer.warnings]).toEqual([4.5, 2345, []]);
  });

  test("a page without a product number is refused", async ({ page }) => {
    const answer = await extract(page, "amazon", "https://www.amazon.com/s?k=kettle", product(null, priced("$5")));
    expectAnswer(answer, other("amazon", "unsupported Amazon surface (/s); refusing to extract a non-product page"));
  });
});

test.describe("imdb", () => {
  const title = (data: Answer) =>
    html(`<title>Film - IMDb</title><meta property="og:image" content="https://img.example/og.jpg">${ld(data)}`);
  const runtimes: Array<[string, string | null]> = [
    ["PT2H", "2h"],
    ["PT45M", "45m"],
    ["PT2H22M", "2h 22m"],
    ["PT0H0M", null],
  ];
  for (const [duration, runtime] of runtimes) {
    test(`duration ${duration}`, async ({ page }) => {
      const answer = await extract(page, "imdb", "https://www.imdb.com/title/tt0111161/", title({ "@type": "Movie", name: "F", duration }));
      expect(answer.runtime).toBe(runtime);
    });
  }

  test("title data", async ({ page }) => {
    const data = {
      "@type": ["TVSeries", "CreativeWork"],
      name: "The Show",
      datePublished: "2019-04-01",
      director: [{ name: " Ann " }, "Bob", { name: "Ann" }],
      aggregateRating: { ratingValue: 8.7, ratingCount: "2,100,000" },
      image: "/poster.jpg",
      description: "A show.",
    };
    const answer = await extract(page, "imdb", "https://m.imdb.com/title/tt0903747/episodes", title(data));
    expectAnswer(answer, {
      kind: "imdb",
      pageKind: "title",
      imdbId: "tt0903747",
      title: "The Show",
      contentType: "TVSeries",
      year: 2019,
      director: "Ann, Bob",
      rating: 8.7,
      ratingCount: 2100000,
      runtime: null,
      image: "https://m.imdb.com/poster.jpg",
      description: "A show.",
      url: "https://m.imdb.com/title/tt0903747/episodes",
      warnings: [],
    });
  });

  test("a name page is refused", async ({ page }) => {
    const answer = await extract(page, "imdb", "https://www.imdb.com/name/nm0000138/", title({ "@type": "Person" }));
    expectAnswer(answer, other("imdb", "unsupported IMDb surface (/name/nm0000138/); refusing to extract a non-title page"));
  });
});
