// Runs the built page extractors in Chromium the way the capture orchestrator does: the
// fixture page is served at the site's real address by request interception (nothing leaves
// the machine), the extractor's text goes through the orchestrator's own wrapper, and the
// page's answer is read by the orchestrator's own reader.
import { expect, type Page } from "@playwright/test";
import { readFileSync } from "node:fs";
import { join, resolve } from "node:path";

const ROOT = resolve(__dirname, "../..");
const DIR = process.env.QUENLOW_EXTRACTORS ?? join(ROOT, "build", "automation", "extractors");

export function extractorText(name: string): string {
  return readFileSync(join(DIR, `${name}.js`), "utf8");
}

// The orchestrator's own extraction section (its wrapper of an extractor and its reading of
// the page's answer), loaded from the script itself so the harness cannot drift from it.
const ORCHESTRATOR = join(ROOT, "automation", "capture.js");
const orchestrator = (() => {
  const text = readFileSync(ORCHESTRATOR, "utf8");
  const start = text.indexOf("// ---- extraction ----");
  const end = text.indexOf("// ---- native applications ----");
  if (start < 0 || end < start) throw new Error(`${ORCHESTRATOR} has no extraction section`);
  return new Function(`${text.slice(start, end)}\nreturn { wrapExtractor, parseExtraction };`)() as {
    wrapExtractor(source: string): string;
    parseExtraction(name: string, answer: unknown): Answer;
  };
})();

export type Answer = Record<string, unknown>;

export function wrap(source: string): string {
  return orchestrator.wrapExtractor(source);
}

/** The orchestrator's reading of a page answer into the record's extraction. */
export function readAnswer(name: string, value: unknown): Answer {
  return orchestrator.parseExtraction(name, value === undefined ? null : value);
}

export function html(head: string, body = ""): string {
  return `<!doctype html><html><head><meta charset="utf-8">${head}</head><body>${body}</body></html>`;
}

/** Serves `pages` (address → HTML) and answers everything else with an empty 404. */
export async function serve(page: Page, pages: Record<string, string>): Promise<void> {
  await page.route("**/*", (route) => {
    const body = pages[route.request().url()];
    if (body === undefined) return route.fulfill({ status: 404, body: "" });
    return route.fulfill({ status: 200, contentType: "text/html; charset=utf-8", body });
  });
}

/** Runs the extractor in the page as it stands. */
export async function run(page: Page, name: string): Promise<Answer> {
  return readAnswer(name, await page.evaluate(wrap(extractorText(name))));
}

/** Loads `body` at `url` and runs the extractor there. */
export async function extract(page: Page, name: string, url: string, body: string): Promise<Answer> {
  await serve(page, { [url]: body });
  await page.goto(url);
  return run(page, name);
}

/** The answer must hold exactly these keys in this order, with these values. */
export function expectAnswer(answer: Answer, expected: Answer): void {
  expect(answer).toEqual(expected);
  expect(Object.keys(answer)).toEqual(Object.keys(expected));
}

export const noValue = (field: string) => ({ field, reason: "no strategy produced a value" });

export const other = (name: string, reason: string): Answer => ({
  kind: name,
  pageKind: "other",
  warnings: [{ field: "pageKind", reason }],
});
