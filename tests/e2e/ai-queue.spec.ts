// The AI settings and the classification queue in the real interface against quenlow-headless
// and the local fake providers: a key and both slots set up in the "AI providers" section, a
// capture queued from the capture window, the finished item in the queue's table, and the
// desktop notification in the host's log.
import { mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import type { Page } from "@playwright/test";
import { startFakeAi, type FakeAi } from "../../tools/fake-ai/server.mjs";
import { test, expect, settled, hostSql, type Host } from "./harness";
import { workspace } from "./memoSeed";

const SCREENS = resolve(__dirname, "artifacts", "screens");

let fake: FakeAi;
test.beforeEach(async () => {
  fake = await startFakeAi();
});
test.afterEach(async () => {
  await fake.close();
});

test.use({ hostOptions: workspace, viewport: { width: 1280, height: 900 } });

/** For a person to look at: QUENLOW_SCREENSHOTS=1 writes the sections to artifacts/screens/. */
async function screenshot(page: Page, selector: string, name: string): Promise<void> {
  if (!process.env.QUENLOW_SCREENSHOTS) return;
  mkdirSync(SCREENS, { recursive: true });
  await settled(page);
  await page.locator(selector).screenshot({ path: join(SCREENS, `${name}.png`), animations: "disabled" });
}

async function openSettings(page: Page): Promise<void> {
  await page.getByRole("button", { name: "Settings" }).first().click();
  await expect(page.locator("#settings-ai")).toBeVisible();
}

async function queueRows(host: Host): Promise<{ status: string; title?: string; label: string; draft?: { proposedNodes: { name: string }[] } }[]> {
  const rows = (await hostSql(host, "SELECT payload FROM draft_queue ORDER BY queued_at DESC")) as { payload: string }[];
  return rows.map((r) => JSON.parse(r.payload));
}

const DRAFT = {
  proposedNodes: [
    {
      tempId: "p",
      isPrimary: true,
      name: "Pulling espresso",
      note: null,
      date: null,
      dateEnd: null,
      recurrence: null,
      url: "https://example.org/espresso",
      location: null,
      searchTerms: [],
      proposedTagIds: [],
      matchedExistingNodeId: null,
      proposedUpdates: null,
      rationale: null,
    },
  ],
  proposedEdges: [],
  vocabularyGapLikely: false,
};

test("a provider set up in settings classifies a queued capture, and the notification is posted", async ({ host, page, context }) => {
  await host.open(page, "main");
  await openSettings(page);
  const ai = page.locator("#settings-ai");
  await expect(ai.getByTestId("ai-classifier-status")).toHaveText("Classifier not set");
  await expect(ai.getByTestId("ai-slot-embedder")).toContainText("Needs a key");
  await screenshot(page, "#settings-ai", "settings-ai-empty");

  const openai = ai.getByTestId("ai-provider-openai");
  await openai.getByLabel("OpenAI API key").fill("sk-e2e-key");
  await openai.getByRole("button", { name: "Save" }).click();
  await expect(openai).toContainText("Key set");
  await expect(openai).toContainText("Configured");
  await ai.getByTestId("ai-slot-classifier-save").click();
  await ai.getByTestId("ai-slot-embedder-save").click();
  await expect(ai.getByTestId("ai-classifier-status")).toHaveText("Classifier ready");
  await expect(ai.getByTestId("ai-embedder-status")).toHaveText("Embedder ready");

  // The workspace points both slots at another address (here the fake's): the section shows
  // it, and no key goes there until the user confirms it on this computer.
  await hostSql(host, "UPDATE ai_slot SET base_url = $1", [fake.addresses.openai]);
  await page.getByRole("button", { name: "Memos" }).first().click();
  await openSettings(page);
  await expect(ai.getByTestId("ai-slot-base-url")).toHaveCount(2);
  await expect(ai.getByTestId("ai-slot-base-url").first()).toHaveText(fake.addresses.openai);
  await screenshot(page, "#settings-ai", "settings-ai-configured");
  await ai.getByTestId("ai-slot-embedder").scrollIntoViewIfNeeded();
  await screenshot(page, '[data-testid="ai-slot-classifier"]', "settings-ai-classifier");
  await screenshot(page, '[data-testid="ai-slot-embedder"]', "settings-ai-embedder");
  for (const slot of ["classifier", "embedder"]) {
    const card = ai.getByTestId(`ai-slot-${slot}`);
    await card.getByRole("button", { name: "Confirm address" }).click();
    await expect(card).toContainText("Requests and the key go to this address.");
  }

  await page.locator("#settings-notifications").scrollIntoViewIfNeeded();
  await expect(page.getByTestId("notify-draft-ready")).toHaveAttribute("aria-checked", "true");
  await screenshot(page, "#settings-notifications", "settings-notifications");

  // The capture window broadcasts a capture; the main window's queue classifies it.
  fake.script("openai", "chat", { content: JSON.stringify(DRAFT) });
  const capture = await context.newPage();
  await host.open(capture, "capture");
  await capture.waitForFunction(() => window.__QUENLOW__ !== undefined);
  await capture.evaluate(() =>
    window.__QUENLOW__!.emit("classification://enqueue", {
      context: { kind: "browser-tab", appName: "Chromium", url: "https://example.org/espresso", title: "How to pull an espresso", extraction: { kind: "generic" } },
      guidelines: "",
      memoLimit: null,
    }),
  );
  await expect.poll(async () => (await queueRows(host))[0]?.status, { timeout: 20_000 }).toBe("success");
  const [item] = await queueRows(host);
  expect(item.draft?.proposedNodes.map((n) => n.name)).toEqual(["Pulling espresso"]);
  expect(fake.requests.filter((r) => r.kind === "chat")[0].headers.authorization).toBe("Bearer sk-e2e-key");

  await expect
    .poll(async () => (await host.log()).filter((e) => e.call === "notification.show").map((e) => [e.title, e.body]))
    .toEqual([["Classification ready", "How to pull an espresso - 1 memo, 0 links"]]);
});

test("with draft notifications off, a failed classification still notifies", async ({ host, page, context }) => {
  await hostSql(host, "INSERT INTO app_setting (key, value) VALUES ('notifyOnDraftReady', 'false')");
  await host.open(page, "main");
  await openSettings(page);
  await expect(page.getByTestId("notify-draft-ready")).toHaveAttribute("aria-checked", "false");

  const capture = await context.newPage();
  await host.open(capture, "capture");
  await capture.waitForFunction(() => window.__QUENLOW__ !== undefined);
  await capture.evaluate(() =>
    window.__QUENLOW__!.emit("classification://enqueue", { context: { kind: "self", appName: "Quenlow" }, guidelines: "", memoLimit: null }),
  );
  await expect.poll(async () => (await queueRows(host))[0]?.status, { timeout: 20_000 }).toBe("error");
  expect((await queueRows(host))[0].title).toBe("Classifier not configured");
  await expect
    .poll(async () => (await host.log()).filter((e) => e.call === "notification.show").map((e) => [e.title, e.body]))
    .toEqual([["Classification failed", "Quenlow - Classifier not configured"]]);
});
