// The Settings page through the real host: its sections and scroll spy, the footer, the
// startup switch and the shortcut recorders with the platform's global-shortcut service.
import { join } from "node:path";
import { test, expect, hostSql, withReadyWorkspace, type Host } from "./harness";

test.use({ hostOptions: withReadyWorkspace() });

async function setting(host: Host, key: string): Promise<unknown> {
  const rows = (await hostSql(host, "SELECT value FROM app_setting WHERE key = $1", [key])) as { value: string }[];
  return rows[0]?.value ?? null;
}

async function calls(host: Host, call: string): Promise<Array<Record<string, unknown>>> {
  return (await host.log()).filter((e) => e.call === call);
}

test("sections in order, the scroll spy and the section buttons", async ({ host, page }) => {
  await page.setViewportSize({ width: 1200, height: 800 });
  await host.open(page, "main");
  await page.getByTestId("nav-settings").click();
  const tabs = page.getByRole("navigation", { name: "Settings" }).getByRole("button");
  // Updates stay hidden outside the production build.
  await expect(tabs).toHaveText(["Setup", "Workspace", "AI providers", "Shortcut", "Startup", "Notifications", "Vault", "External control"]);
  await expect(page.locator("#settings-updates")).toHaveCount(0);
  for (const key of ["setup", "database", "ai", "shortcut", "startup", "notifications", "vault", "mcp"])
    await expect(page.locator(`#settings-${key}`)).toHaveCount(1);
  await expect(page.locator("#settings-vault")).toContainText("Hidden memos vault");
  await expect(page.getByTestId("settings-tab-setup")).toHaveAttribute("aria-current", "true");

  // Startup's top 60 px below the body's top marks it.
  const body = page.getByTestId("settings-body");
  await body.evaluate((el) => {
    const startup = document.getElementById("settings-startup")!;
    el.scrollTop = startup.getBoundingClientRect().top - el.getBoundingClientRect().top + el.scrollTop - 60;
  });
  await expect(page.getByTestId("settings-tab-startup")).toHaveAttribute("aria-current", "true");
  await body.evaluate((el) => (el.scrollTop = 0));
  await expect(page.getByTestId("settings-tab-setup")).toHaveAttribute("aria-current", "true");

  await page.getByTestId("settings-tab-vault").click();
  await expect(page.getByTestId("settings-tab-vault")).toHaveAttribute("aria-current", "true");
  await expect
    .poll(() =>
      body.evaluate((el) => Math.round(document.getElementById("settings-vault")!.getBoundingClientRect().top - el.getBoundingClientRect().top)),
    )
    .toBe(8);
  await page.waitForTimeout(300);
  await expect(page.getByTestId("settings-tab-vault")).toHaveAttribute("aria-current", "true");
});

test("the footer names the version and revision and opens the workspace folder", async ({ host, page }) => {
  await host.open(page, "main");
  await page.getByTestId("nav-settings").click();
  const version = (await host.invoke("plugin:app|version")).ok as string;
  await expect(page.getByTestId("settings-version")).toHaveText(`v${version}`);
  await expect(page.getByTestId("settings-revision")).toHaveAttribute("title", "Commit this build was made from");
  await expect(page.getByTestId("settings-revision")).not.toHaveText("");
  await page.getByRole("button", { name: "Open workspace folder" }).click();
  await expect.poll(async () => (await calls(host, "opener.reveal_item")).map((c) => c.path)).toEqual([join(host.home, "Notes")]);
});

test("the startup switch writes its setting", async ({ host, page }) => {
  await host.open(page, "main");
  await page.getByTestId("nav-settings").click();
  const toggle = page.getByRole("switch", { name: "Open the main window on launch" });
  await expect(toggle).toHaveAttribute("aria-checked", "true");
  await toggle.click();
  await expect.poll(() => setting(host, "openMainWindowOnLaunch")).toBe("false");
  await page.reload();
  await page.getByTestId("nav-settings").click();
  await expect(toggle).toHaveAttribute("aria-checked", "false");
  await toggle.click();
  await expect.poll(() => setting(host, "openMainWindowOnLaunch")).toBe("true");
});

test("recording a global shortcut registers it; a refused one keeps the old shortcut held", async ({ host, page }) => {
  await host.open(page, "main");
  await page.getByTestId("nav-settings").click();
  const recorder = page.getByTestId("global-shortcut");
  await expect(page.getByTestId("global-shortcut-keys")).toHaveText("No shortcut set");

  await recorder.getByRole("button", { name: "Record new" }).click();
  await expect(page.getByTestId("global-shortcut-keys")).toHaveText("Press keys…");
  // A modifier alone is no combination: still recording.
  await page.keyboard.press("Shift");
  await expect(page.getByTestId("global-shortcut-keys")).toHaveText("Press keys…");
  await page.keyboard.press("Control+Shift+KeyK");
  await expect(page.getByTestId("global-shortcut-keys")).toHaveText("Ctrl+Shift+K");
  await expect.poll(() => setting(host, "globalShortcut")).toBe("CommandOrControl+Shift+K");
  await expect
    .poll(async () => (await calls(host, "tray.set_text")).map((c) => c.text).pop())
    .toBe("Capture  (Ctrl+Shift+K)");

  // The desktop keeps Ctrl+Alt+Delete: the refusal is shown and the old shortcut stays held.
  await recorder.getByRole("button", { name: "Record new" }).click();
  await page.keyboard.press("Control+Alt+Delete");
  await expect(page.getByTestId("global-shortcut-error")).toHaveText("Couldn't register Ctrl+Alt+Delete: another application already uses it.");
  await expect(page.getByTestId("global-shortcut-keys")).toHaveText("Ctrl+Shift+K");
  expect(await setting(host, "globalShortcut")).toBe("CommandOrControl+Shift+K");
  const registered = (await calls(host, "global_shortcut.register")).map((c) => [c.accelerator, c.ok]);
  expect(registered.slice(-3)).toEqual([
    ["Control+Shift+K", true],
    ["Control+Alt+Delete", false],
    ["Control+Shift+K", true],
  ]);

  // Pressing it anywhere opens the quick capture.
  await host.post("shortcut", { accelerator: "Control+Shift+K" });
  await expect.poll(async () => (await calls(host, "window.show")).some((c) => c.label === "capture")).toBe(true);

  // A reload registers the stored shortcut again; Clear removes it.
  await page.reload();
  await page.getByTestId("nav-settings").click();
  await expect(page.getByTestId("global-shortcut-keys")).toHaveText("Ctrl+Shift+K");
  await recorder.getByRole("button", { name: "Clear" }).click();
  await expect(page.getByTestId("global-shortcut-keys")).toHaveText("No shortcut set");
  await expect.poll(() => setting(host, "globalShortcut")).toBeNull();
  expect((await host.invoke("plugin:global-shortcut|is_registered", { shortcut: "CommandOrControl+Shift+K" })).ok).toBe(false);
});

test("the command-bar and list-navigation recorders store their keys", async ({ host, page }) => {
  await host.open(page, "main");
  await page.getByTestId("nav-settings").click();
  const bar = page.getByTestId("command-bar-shortcut");
  await expect(page.getByTestId("command-bar-shortcut-keys")).toHaveText("Ctrl+K");
  await expect(bar.getByRole("button", { name: "Reset to default" })).toHaveCount(0);
  await bar.getByRole("button", { name: "Record new" }).click();
  await page.keyboard.press("Control+Shift+KeyP");
  await expect.poll(() => setting(host, "commandBarShortcut")).toBe("CommandOrControl+Shift+P");
  // The page takes the new keys once the write's answer is back, which may be after the row is.
  await expect(page.getByTestId("command-bar-shortcut-keys")).toHaveText("Ctrl+Shift+P");
  await page.keyboard.press("Control+Shift+KeyP");
  await expect(page.getByTestId("command-palette")).toBeVisible();
  await page.keyboard.press("Escape");
  await bar.getByRole("button", { name: "Reset to default" }).click();
  await expect.poll(() => setting(host, "commandBarShortcut")).toBeNull();

  const down = page.getByTestId("list-nav-down");
  await expect(down).toHaveText("J");
  await down.click();
  await expect(down).toHaveText("Press a key…");
  await page.keyboard.press("Space");
  await expect(down).toHaveText("Press a key…");
  await page.keyboard.press("KeyN");
  await expect(down).toHaveText("N");
  await expect.poll(() => setting(host, "listNavDownKey")).toBe("n");
  await page.getByTestId("settings-shortcut-reset-nav").click();
  await expect(down).toHaveText("J");
  await expect.poll(() => setting(host, "listNavDownKey")).toBeNull();
});
