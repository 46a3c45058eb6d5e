import { test, expect, withReadyWorkspace } from "./harness";

test("the interface loads in both windows and reaches the real dispatcher", async ({ host, page, context }) => {
  await host.open(page, "main");
  await expect(page).toHaveTitle("quenlow");
  // Without a workspace the main window shows the setup gate and the capture window its notice.
  await expect(page.getByTestId("setup-gate")).toBeVisible();
  expect(await page.evaluate(() => window.__QUENLOW__!.label)).toBe("main");
  // Development identifier: updates are not offered.
  expect(await page.evaluate(() => window.__QUENLOW__!.invoke("updater_enabled"))).toBe(false);

  const capture = await context.newPage();
  await host.open(capture, "capture");
  await expect(capture.getByTestId("capture-notice")).toBeVisible();
  expect(await capture.evaluate(() => window.__QUENLOW__!.label)).toBe("capture");
});

test("the page bridge answers errors exactly as the dispatcher forms them", async ({ host, page }) => {
  await host.open(page, "main");
  const answers = await page.evaluate(async () => {
    const q = window.__QUENLOW__!;
    const settle = (p: Promise<unknown>) => p.then((ok) => ({ ok }), (err) => ({ err }));
    return {
      unknown: await settle(q.invoke("Trigger_Capture_Command")),
      acl: await settle(q.invoke("plugin:fs|read_file", { path: "/etc/passwd" })),
      args: await settle(q.invoke("open_external_url", {})),
    };
  });
  expect(answers.unknown).toEqual({ err: "Command Trigger_Capture_Command not found" });
  expect(answers.acl).toEqual({ err: "Command plugin:fs|read_file not allowed by ACL" });
  expect(answers.args).toEqual({
    err: "invalid args `url` for command `open_external_url`: command open_external_url missing required key url",
  });
});

test("events reach the pages and the window calls are recorded", async ({ host, page }) => {
  await host.open(page, "main");
  await page.evaluate(() => {
    (window as unknown as { got: unknown[] }).got = [];
    window.__QUENLOW__!.listen("test://ping", (p) => (window as unknown as { got: unknown[] }).got.push(p));
  });
  // The event stream connects shortly after load; retry the injection until it arrives.
  await expect
    .poll(async () => {
      await host.post("emit", { event: "test://ping", payload: { n: 1 } });
      return page.evaluate(() => (window as unknown as { got: unknown[] }).got.length);
    })
    .toBeGreaterThan(0);

  await host.post("close", { label: "main" });
  await expect
    .poll(async () => (await host.log()).filter((e) => e.call === "window.hide" && e.label === "main").length)
    .toBe(1);
  const unknownPath = await fetch(`${host.baseUrl}/settings`).then((r) => r.text());
  expect(unknownPath).toContain("<title>quenlow</title>");
});

test("SIGTERM ends the host cleanly", async ({ host }) => {
  expect(await host.stop()).toBe(0);
});

test.describe("with a workspace", () => {
  test.use({ hostOptions: withReadyWorkspace() });

  test("the page preloads the graph renderer's script once the memo list is whole, not on the way to its first frame", async ({ host, page }) => {
    await host.open(page, "main");
    await page.waitForFunction(() => performance.getEntriesByName("quenlow:listWhole").length > 0);
    const preloaded = await page.locator('link[rel="modulepreload"]').evaluateAll((links) => links.map((l) => (l as HTMLLinkElement).href));
    // One of them is the renderer module itself, served by the host.
    const renderer = await page.evaluate(async (hrefs) => {
      for (const href of hrefs) if ("GraphRenderer" in (await import(href))) return href;
      return null;
    }, preloaded);
    expect(renderer).not.toBeNull();
    // It was asked for only after the list was whole.
    const asked = await page.evaluate((href) => {
      const entry = performance.getEntriesByName(href, "resource")[0];
      return entry ? entry.startTime - performance.getEntriesByName("quenlow:listWhole")[0].startTime : null;
    }, renderer!);
    expect(asked).toBeGreaterThanOrEqual(0);
  });
});
