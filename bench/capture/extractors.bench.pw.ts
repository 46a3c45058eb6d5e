// Body of extractors.bench.mjs. Figures only; no thresholds.
import { test } from "@playwright/test";
import { extractorText, html, serve, wrap } from "../../tests/e2e/extractor-harness";

const RUNS = 5;

async function time(page: import("@playwright/test").Page, name: string): Promise<{ ms: number[]; bytes: number; answer: string }> {
  const code = wrap(extractorText(name));
  const ms: number[] = [];
  let bytes = 0;
  let last = "";
  for (let i = 0; i < RUNS; i++) {
    const started = performance.now();
    const answer = (await page.evaluate(code)) as string;
    ms.push(performance.now() - started);
    bytes = answer.length;
    last = answer;
  }
  return { ms, bytes, answer: last };
}

function report(label: string, r: { ms: number[]; bytes: number }): void {
  const sorted = [...r.ms].sort((a, b) => a - b);
  console.log(`${label}: median ${sorted[Math.floor(sorted.length / 2)].toFixed(1)} ms, max ${sorted[sorted.length - 1].toFixed(1)} ms, answer ${r.bytes} characters`);
}

test("generic extraction on a 5 MB page", async ({ page }) => {
  const section = (i: number) =>
    `<section><h2>Section ${i}</h2><p>${"Lorem ipsum dolor sit amet, consectetur adipiscing elit. ".repeat(12)}` +
    `<a href="https://site${i % 700}.example/p/${i}">reference ${i}</a></p></section>`;
  const count = Math.ceil(5_000_000 / section(0).length);
  const ld = `<script type="application/ld+json">${JSON.stringify({ "@graph": Array.from({ length: 200 }, (_, i) => ({ "@type": "Thing", name: `t${i}`, review: "x".repeat(500) })) })}</script>`;
  const body = `<article>${Array.from({ length: count }, (_, i) => section(i)).join("")}</article>`;
  const url = "https://big.example/page";
  const doc = html(`<title>Big</title>${ld}`, body);
  await serve(page, { [url]: doc });
  await page.goto(url);
  report(`generic, ${(doc.length / 1e6).toFixed(1)} MB page`, await time(page, "generic"));
});

test("youtube walk over a 5 MB data object", async ({ page }) => {
  const url = "https://www.youtube.com/watch?v=bench1";
  await serve(page, { [url]: html("<title>Bench - YouTube</title>") });
  await page.goto(url);
  const size = await page.evaluate(() => {
    const rows = [];
    let bytes = 0;
    for (let i = 0; bytes < 5_000_000; i++) {
      const row = { itemSectionRenderer: { contents: [{ compactVideoRenderer: { videoId: `v${i}`, title: { simpleText: `Video ${i} with a title of ordinary length` }, meta: { a: { b: { c: [i, i + 1] } } } } }] } };
      bytes += JSON.stringify(row).length;
      rows.push(row);
    }
    // The owner sits after everything else, so the walk visits the whole object.
    (window as unknown as Record<string, unknown>).ytInitialData = {
      currentVideoEndpoint: { watchEndpoint: { videoId: "bench1" } },
      contents: { rows, owner: { videoOwnerRenderer: { title: { simpleText: "Owner" }, navigationEndpoint: { browseEndpoint: { browseId: "UCbenchbenchbenchbenchbe" } } } } },
    };
    return bytes;
  });
  const r = await time(page, "youtube");
  report(`youtube, ${(size / 1e6).toFixed(1)} MB data object`, r);
  // Past 200,000 objects the walk gives up, so an owner placed that deep is not found.
  console.log(`youtube: owner found after the whole object: ${JSON.parse(r.answer).channel === "Owner"}`);
});
