import { test, expect, type Page } from "./harness";

type Seen = { event: string; payload: unknown };

// Collects the named events on the page once its event stream is connected.
async function collect(host: { post(route: string, body: unknown): Promise<unknown> }, page: Page, names: string[]) {
  await page.evaluate((events) => {
    const w = window as unknown as { seen: Seen[]; pings: number };
    w.seen = [];
    w.pings = 0;
    window.__QUENLOW__!.listen("test://ping", () => (w.pings += 1));
    for (const event of events) window.__QUENLOW__!.listen(event, (payload) => w.seen.push({ event, payload }));
  }, names);
  await expect
    .poll(async () => {
      await host.post("emit", { event: "test://ping", payload: null });
      return page.evaluate(() => (window as unknown as { pings: number }).pings);
    })
    .toBeGreaterThan(0);
}

const seen = (page: Page) => page.evaluate(() => (window as unknown as { seen: Seen[] }).seen);

test("the quick capture sends its start, then the context, to the capture page", async ({ host, page }) => {
  await host.open(page, "capture");
  await collect(host, page, ["capture://start", "capture://context"]);

  expect(await host.invoke("trigger_capture_command", {}, "main")).toEqual({ ok: null });
  // No application is in front of a headless host, so the context is a failed capture.
  const failed = { kind: "error", message: expect.any(String) };
  await expect.poll(() => seen(page)).toEqual([
    { event: "capture://start", payload: null },
    { event: "capture://context", payload: failed },
  ]);

  // The tray's "Capture" does the same; the panel was centred, shown and focused each time.
  await host.post("tray", { id: "capture" });
  await expect.poll(async () => (await seen(page)).length).toBe(4);
  const panelCalls = (await host.log())
    .filter((e) => e.label === "capture" && String(e.call).startsWith("window.") && e.call !== "window.create" && e.call !== "window.load_page")
    .map((e) => `${e.call} ${e.thread}`);
  expect(panelCalls).toEqual(Array(2).fill(["window.center main", "window.show main", "window.focus main"]).flat());
});

test("a notification click reaches the main page; the tray shows the capture shortcut", async ({ host, page }) => {
  await host.open(page, "main");
  await collect(host, page, ["notification://clicked"]);
  expect(await host.invoke("plugin:notification|is_permission_granted")).toEqual({ ok: true });
  expect(await host.invoke("send_app_notification", { title: "Classification ready", body: "Notes - 1 memo, 0 links" }))
    .toEqual({ ok: null });
  await host.post("notification-click", null);
  await expect.poll(() => seen(page)).toEqual([{ event: "notification://clicked", payload: null }]);

  expect(await host.invoke("set_capture_menu_shortcut", { keys: " Ctrl+Shift+Space " })).toEqual({ ok: null });
  const texts = (await host.log()).filter((e) => e.call === "tray.set_text").map((e) => e.text);
  expect(texts).toContain("Capture  (Ctrl+Shift+Space)");
});
