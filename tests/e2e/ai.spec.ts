// The interface's AI clients in the real page against the local fake providers (another
// origin, so the browser's cross-origin checks run), and the pages' content policy: the app
// and the graph benchmark work under it, and a script smuggled into the page does not run.
import { resolve } from "node:path";
import type { Page } from "@playwright/test";
import { startFakeAi, type FakeAi } from "../../tools/fake-ai/server.mjs";
import { test, expect, hostSql, type Host } from "./harness";
import { workspace } from "./memoSeed";
import { loadPageBundle } from "./fixtures/pageBundle";

/** Loads the AI entry into the page. */
function loadAiPage(page: Page): Promise<void> {
  return loadPageBundle(page, resolve(__dirname, "fixtures/ai-page-entry.ts"), "ai", "__aiPage");
}

type Outcome = {
  ok: boolean;
  answer?: unknown;
  message?: string;
  retryable?: boolean;
  view?: { title: string; detail: string };
  events: { kind: string }[];
  activity: string[];
};

function classify(page: Page, provider: "openai" | "anthropic", baseUrl: string): Promise<Outcome> {
  return page.evaluate(
    ([p, url]) => (window as unknown as { __aiPage: { classify(p: string, u: string): Promise<Outcome> } }).__aiPage.classify(p, url),
    [provider, baseUrl] as const,
  );
}

/** Every content-policy violation the page reports. */
async function watchViolations(page: Page): Promise<string[]> {
  const seen: string[] = [];
  await page.exposeFunction("__cspViolation", (text: string) => seen.push(text));
  await page.addInitScript(() => {
    document.addEventListener("securitypolicyviolation", (e) =>
      (window as unknown as { __cspViolation(t: string): void }).__cspViolation(`${e.violatedDirective} ${e.blockedURI}`),
    );
  });
  return seen;
}

let fake: FakeAi;
test.beforeEach(async () => {
  fake = await startFakeAi();
});
test.afterEach(async () => {
  await fake.close();
});

test.use({ hostOptions: workspace });

for (const provider of ["openai", "anthropic"] as const) {
  test(`a classification-shaped tool loop runs from the page to ${provider}`, async ({ host, page }) => {
    await host.open(page, "main");
    await loadAiPage(page);
    fake.script(
      provider,
      "chat",
      { toolCalls: [{ name: "searchGraph", input: { query: "espresso bar" } }, { name: "inspectNode", input: { nodeId: "n1" } }] },
      { content: JSON.stringify({ nodes: [{ name: "Espresso" }] }) },
    );
    const outcome = await classify(page, provider, fake.addresses[provider]);
    expect(outcome).toMatchObject({ ok: true, answer: { nodes: [{ name: "Espresso" }] } });
    expect(outcome.activity).toEqual(["Searching your graph for “espresso bar”", "Reading a memo"]);
    expect(outcome.events.map((e) => e.kind)).toEqual(["roundEnd", "toolCallEnd", "toolCallEnd", "roundEnd"]);
    // The requests came from the page's origin, through the browser's cross-origin checks.
    expect(fake.requests).toHaveLength(2);
    expect(fake.requests[0].headers.origin).toBe(host.baseUrl);
    const tools = fake.requests[0].body.tools.map((t: { name?: string; function?: { name: string } }) => t.name ?? t.function!.name);
    expect(tools).toEqual(["searchGraph", "inspectNode"]);
  });
}

test("a stream cut mid-way is retried and then described as a lost connection", async ({ host, page }) => {
  await host.open(page, "main");
  await loadAiPage(page);
  fake.script("openai", "chat", { content: '{"nodes":[]}', cut: true, always: true });
  const outcome = await classify(page, "openai", fake.addresses.openai);
  expect(outcome.ok).toBe(false);
  expect(outcome.retryable).toBe(true);
  expect(fake.requests).toHaveLength(3);
  expect(outcome.view?.title).toBe("Can't reach OpenAI");
});

test("the app and the graph benchmark run under the content policy", async ({ host, page }) => {
  const violations = await watchViolations(page);
  const errors: string[] = [];
  page.on("pageerror", (e) => errors.push(e.message));
  const response = await page.goto(host.pageUrl("main"));
  const policy = response!.headers()["content-security-policy"];
  expect(policy).toContain("script-src 'self'");
  expect(policy).not.toMatch(/unsafe-inline'[^;]*;\s*$|script-src[^;]*unsafe/);
  await expect(page.getByRole("button", { name: /Memos/ }).first()).toBeVisible();

  await page.goto(`${host.baseUrl}/graph-bench/index.html?n=300`);
  await expect(page.locator(".graph-bench__stats")).toContainText("renderer WebGL", { timeout: 30_000 });
  await expect(page.locator(".graph-bench__error")).toHaveCount(0);
  expect(violations).toEqual([]);
  expect(errors).toEqual([]);
});

test("a script smuggled into the page or a note does not run", async ({ host, page }) => {
  const violations = await watchViolations(page);
  await seedHostileNote(host);
  await host.open(page, "main");
  await page.getByRole("button", { name: "Open Hostile" }).click();
  await expect(page.getByTestId("memo-detail")).toHaveAttribute("data-state", "ready");
  // Past the sanitiser too: inline handlers and inline script elements put into the page.
  await page.evaluate(() => {
    const box = document.createElement("div");
    box.innerHTML = `<img src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" onerror="window.__ran='handler'"><img src="x:" onerror="window.__ran='handler'">`;
    document.body.append(box);
    const s = document.createElement("script");
    s.textContent = "window.__ran = 'inline'";
    document.body.append(s);
  });
  await expect.poll(() => violations.length).toBeGreaterThan(0);
  expect(await page.evaluate(() => (window as unknown as { __ran?: string }).__ran)).toBeUndefined();
  expect(violations.some((v) => v.startsWith("script-src"))).toBe(true);
});

async function seedHostileNote(host: Host): Promise<void> {
  const note = `Look <img src=x onerror="window.__ran='note'"> <script>window.__ran='note'</script>`;
  await hostSql(host, "INSERT INTO node (id, name, note) VALUES ($1, $2, $3)", ["33333333-3333-4333-8333-333333333333", "Hostile", note]);
}
