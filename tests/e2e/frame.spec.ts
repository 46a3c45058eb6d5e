// The interface's frame through the real host: which interface each window shows for each
// state of the workspace, the sidebar's figures from the real database, showing the main
// window at launch, and the frame's keys.
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test, expect, hostSql, type Host } from "./harness";

const REOPEN_MARKER = "quenlow.reopenMainWindowAfterUpdate";

interface Workspace {
  /** The workspace folder; created unless `missing`. */
  folder?: string;
  missing?: boolean;
  onboardingCompleted?: boolean;
}

/** Writes config.json naming a workspace folder before the host starts. */
function withWorkspace({ missing = false, onboardingCompleted = true }: Workspace = {}) {
  return {
    prepare: ({ home, appData }: { home: string; appData: string }) => {
      const folder = join(home, missing ? "gone-away" : "Notes");
      if (!missing) mkdirSync(folder, { recursive: true });
      mkdirSync(appData, { recursive: true });
      writeFileSync(
        join(appData, "config.json"),
        JSON.stringify({ activePath: folder, knownPaths: [folder], onboardingCompleted }, null, 2),
      );
    },
  };
}

async function selectValue(host: Host, query: string): Promise<unknown> {
  const rows = (await hostSql(host, query)) as Record<string, unknown>[];
  return rows[0] ? Object.values(rows[0])[0] : undefined;
}

async function windowCalls(host: Host, call: string): Promise<number> {
  return (await host.log()).filter((e) => e.call === call && e.label === "main").length;
}

test.describe("without a workspace", () => {
  test("the main window shows only the setup gate", async ({ host, page }) => {
    await host.open(page, "main");
    await expect(page.getByTestId("setup-gate")).toBeVisible();
    await expect(page.getByTestId("frame")).toHaveCount(0);
    // The card sits in a real window: its bar has a title, and no drawn window buttons.
    const bar = page.locator(".setup-card-window__bar");
    await expect(bar).toHaveText("quenlow");
    await expect(bar.locator(".setup-dot")).toHaveCount(0);
    // Nothing to skip without a database: choosing a workspace is the only way on.
    await expect(page.getByRole("button", { name: "Skip for now" })).toHaveCount(0);
    await expect.poll(() => windowCalls(host, "window.focus")).toBeGreaterThan(0);
  });

  test("the capture window sends the user to the main window", async ({ host, page }) => {
    await host.open(page, "capture");
    await expect(page.getByTestId("capture-notice")).toHaveText("Set up your data location in the main window first.");
    expect(await page.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe("rgba(0, 0, 0, 0)");
  });
});

test.describe("with a workspace whose onboarding is open", () => {
  test.use({ hostOptions: withWorkspace({ onboardingCompleted: false }) });

  test("the frame shows with the setup gate over it until onboarding is finished", async ({ host, page }) => {
    await host.open(page, "main");
    await expect(page.getByTestId("frame")).toBeAttached();
    await expect(page.getByTestId("setup-gate")).toBeVisible();
    await expect.poll(() => windowCalls(host, "window.show")).toBeGreaterThan(0);
    // The launch work runs under the gate too: the default vocabulary gets seeded.
    await expect.poll(() => selectValue(host, "SELECT value FROM app_setting WHERE key = 'defaultsSeeded'")).toBe("true");
    // The workspace step cannot be skipped; the next one can.
    await expect(page.getByRole("button", { name: "Skip for now" })).toHaveCount(0);
    await page.getByTestId("setup-next").click();
    await page.getByRole("button", { name: "Skip for now" }).click();
    await expect(page.getByTestId("setup-gate")).toHaveCount(0);
    await expect(page.getByTestId("nav-nodes")).toBeVisible();
    expect((await host.invoke("get_onboarding_completed")).ok).toBe(true);
    await page.reload();
    await expect(page.getByTestId("nav-nodes")).toBeVisible();
    await expect(page.getByTestId("setup-gate")).toHaveCount(0);
  });
});

test.describe("with a workspace folder that is gone", () => {
  test.use({ hostOptions: withWorkspace({ missing: true }) });

  test("the main window shows the workspace as unavailable and shows itself", async ({ host, page }) => {
    await host.open(page, "main");
    await expect(page.getByTestId("workspace-unavailable")).toBeVisible();
    await expect(page.getByTestId("frame")).toHaveCount(0);
    await expect.poll(() => windowCalls(host, "window.show")).toBe(1);
    await expect.poll(() => windowCalls(host, "window.focus")).toBe(1);
  });

  test("the capture window says nothing can be saved", async ({ host, page }) => {
    await host.open(page, "capture");
    await expect(page.getByTestId("capture-notice")).toHaveText(
      "Your workspace folder can't be opened, so nothing can be saved right now. Open the main window to fix it.",
    );
  });
});

test.describe("with a ready workspace", () => {
  test.use({ hostOptions: withWorkspace() });

  test("the capture window shows its interface", async ({ host, page }) => {
    await host.open(page, "capture");
    await expect(page.getByTestId("capture-interface")).toBeVisible();
    await expect(page.getByTestId("capture-notice")).toHaveCount(0);
  });

  test("the sidebar counts visible memos and names the last one created", async ({ host, page }) => {
    const now = Math.floor(Date.now() / 1000);
    await hostSql(host, "INSERT INTO node (id, name, created_at, updated_at) VALUES (?, ?, ?, ?)", ["a", "Alpha", now - 7200, now - 7200]);
    await hostSql(host, "INSERT INTO node (id, name, created_at, updated_at) VALUES (?, ?, ?, ?)", [
      "b",
      "Reading list for the summer",
      now - 300,
      now - 300,
    ]);
    await hostSql(host, "INSERT INTO node (id, name, hidden, created_at, updated_at) VALUES (?, ?, 1, ?, ?)", [
      "h",
      "(hidden memo)",
      now,
      now,
    ]);
    await host.open(page, "main");
    await expect(page.getByTestId("nav-nodes-count")).toHaveText("2");
    await expect(page.getByTestId("last-capture")).toContainText("Last capture");
    await expect(page.getByTestId("last-capture")).toContainText("5m ago · Reading list for …");

    // A section change refreshes the figures.
    await hostSql(host, "INSERT INTO node (id, name, created_at, updated_at) VALUES (?, ?, ?, ?)", ["c", "Gamma", now, now]);
    await page.getByTestId("nav-drafts").click();
    await expect(page.getByTestId("nav-nodes-count")).toHaveText("3");
    await expect(page.getByTestId("last-capture")).toContainText("just now · Gamma");
  });

  test("the last capture follows a rename of its memo at once", async ({ host, page }) => {
    const now = Math.floor(Date.now() / 1000);
    await hostSql(host, "INSERT INTO node (id, name, created_at, updated_at) VALUES (?, ?, ?, ?)", ["r", "Old name", now, now]);
    await host.open(page, "main");
    await expect(page.getByTestId("last-capture")).toContainText("just now · Old name");
    await page.getByRole("button", { name: "Open Old name" }).click();
    const name = page.getByRole("textbox", { name: "Memo name" });
    await name.fill("Sourdough starter");
    await name.press("Enter");
    // Still in the memo: no section change or memo stack change refreshes the figures.
    await expect(page.getByTestId("last-capture")).toContainText("just now · Sourdough starter");
  });

  test("an empty workspace shows no count and no last capture", async ({ host, page }) => {
    await host.open(page, "main");
    await expect(page.getByTestId("last-capture")).toContainText("none yet");
    await expect(page.getByTestId("nav-nodes-count")).toHaveCount(0);
  });

  test("the main window shows and focuses itself at launch", async ({ host, page }) => {
    await host.open(page, "main");
    await expect(page.getByTestId("nav-nodes")).toBeVisible();
    await expect.poll(() => windowCalls(host, "window.show")).toBe(1);
    await expect.poll(() => windowCalls(host, "window.focus")).toBe(1);
  });

  test("with openMainWindowOnLaunch false it stays hidden, except after an update restart", async ({ host, page }) => {
    await hostSql(host, "INSERT INTO app_setting (key, value) VALUES ('openMainWindowOnLaunch', 'false')");
    await host.open(page, "main");
    await expect(page.getByTestId("nav-nodes")).toBeVisible();
    // Give the page time to have shown itself, had it meant to.
    await page.waitForTimeout(500);
    expect(await windowCalls(host, "window.show")).toBe(0);

    await page.evaluate((key) => localStorage.setItem(key, "true"), REOPEN_MARKER);
    await page.reload();
    await expect.poll(() => windowCalls(host, "window.show")).toBe(1);
    expect(await page.evaluate((key) => localStorage.getItem(key), REOPEN_MARKER)).toBeNull();

    // The marker is spent: the next launch is hidden again.
    await page.reload();
    await expect(page.getByTestId("nav-nodes")).toBeVisible();
    await page.waitForTimeout(500);
    expect(await windowCalls(host, "window.show")).toBe(1);
  });

  test("sections switch from the sidebar and a notification click opens Drafts", async ({ host, page }) => {
    await host.open(page, "main");
    await page.getByTestId("nav-library").click();
    await expect(page.getByTestId("tags-links-page")).toBeVisible();
    await expect(page.getByTestId("nav-library")).toHaveAttribute("aria-current", "page");
    await expect
      .poll(async () => {
        await host.post("emit", { event: "notification://clicked", payload: null });
        return page.getByTestId("nav-drafts").getAttribute("aria-current");
      })
      .toBe("page");
    await expect(page.getByTestId("drafts-page")).toBeVisible();
    await expect.poll(() => windowCalls(host, "window.show")).toBeGreaterThan(1);
  });

  test("the command-bar shortcut toggles the palette, whatever has the focus", async ({ host, page }) => {
    await host.open(page, "main");
    await expect(page.getByTestId("nav-nodes")).toBeVisible();
    await page.keyboard.press("Control+KeyK");
    await expect(page.getByTestId("command-palette")).toBeVisible();
    await page.keyboard.press("Control+KeyK");
    await expect(page.getByTestId("command-palette")).toHaveCount(0);
    await page.keyboard.press("Control+KeyK");
    await page.keyboard.press("Escape");
    await expect(page.getByTestId("command-palette")).toHaveCount(0);
  });

  test("a stored command-bar shortcut replaces the default", async ({ host, page }) => {
    await hostSql(host, "INSERT INTO app_setting (key, value) VALUES ('commandBarShortcut', 'CommandOrControl+Shift+P')");
    await host.open(page, "main");
    await expect(page.getByTestId("nav-nodes")).toBeVisible();
    await expect
      .poll(async () => {
        await page.keyboard.press("Control+Shift+KeyP");
        return page.getByTestId("command-palette").count();
      })
      .toBe(1);
    await page.keyboard.press("Escape");
    await page.keyboard.press("Control+KeyK");
    await expect(page.getByTestId("command-palette")).toHaveCount(0);
  });

  test("under the window manager's own title bar the band holds only the sidebar toggle", async ({ host, page }) => {
    await host.open(page, "main");
    const band = page.locator(".app__titlebar");
    await expect(band.getByRole("button", { name: "Collapse the sidebar" })).toBeVisible();
    // No second title, and pressing the band does not ask the window system to move the window.
    await expect(band).toHaveText("");
    const asked: string[] = [];
    page.on("request", (r) => {
      if ((r.postData() ?? "").includes("start_dragging")) asked.push(r.url());
    });
    const box = (await band.boundingBox())!;
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.click(box.x + 200, box.y + box.height / 2);
    await page.waitForTimeout(200);
    expect(asked).toEqual([]);
    // No room kept for window buttons at the left: collapsed, the toggle sits inside the sidebar.
    await band.getByRole("button", { name: "Collapse the sidebar" }).click();
    const toggle = (await page.getByRole("button", { name: "Expand the sidebar" }).boundingBox())!;
    const sidebar = (await page.locator(".app__sidebar").boundingBox())!;
    expect(toggle.x).toBeGreaterThanOrEqual(sidebar.x);
    expect(toggle.x + toggle.width).toBeLessThanOrEqual(sidebar.x + sidebar.width);
  });

  test("the sidebar toggle collapses the sidebar, is stored, and a reload starts collapsed", async ({ host, page }) => {
    await host.open(page, "main");
    const toggle = page.getByRole("button", { name: "Collapse the sidebar" });
    await toggle.click();
    await expect(page.getByRole("button", { name: "Expand the sidebar" })).toHaveAttribute("aria-pressed", "true");
    await expect(page.getByTestId("nav-library")).toHaveAttribute("title", "Tags & links");
    await expect(page.getByTestId("last-capture")).toHaveCount(0);
    await expect.poll(() => selectValue(host, "SELECT value FROM app_setting WHERE key = 'sidebarCollapsed'")).toBe("true");

    // From its first painted frame the reloaded sidebar is narrow: record every painted width.
    await page.addInitScript(() => {
      const widths: number[] = [];
      (window as unknown as { sidebarWidths: number[] }).sidebarWidths = widths;
      const sample = () => {
        const app = document.querySelector(".app");
        const sidebar = document.querySelector(".app__sidebar");
        if (app && sidebar && getComputedStyle(app).visibility === "visible")
          widths.push(Math.round(sidebar.getBoundingClientRect().width));
        requestAnimationFrame(sample);
      };
      requestAnimationFrame(sample);
    });
    await page.reload();
    await expect(page.getByRole("button", { name: "Expand the sidebar" })).toBeVisible();
    await page.waitForTimeout(300);
    const widths = await page.evaluate(() => (window as unknown as { sidebarWidths: number[] }).sidebarWidths);
    expect(widths.length).toBeGreaterThan(0);
    expect(new Set(widths)).toEqual(new Set([64]));
  });

  test("every control of the frame is reachable by keyboard", async ({ host, page }) => {
    await host.open(page, "main");
    await expect(page.getByTestId("nav-nodes")).toBeVisible();
    const reached: string[] = [];
    for (let i = 0; i < 6; i++) {
      await page.keyboard.press("Tab");
      reached.push(await page.evaluate(() => document.activeElement?.getAttribute("data-testid") ?? document.activeElement?.getAttribute("aria-label") ?? ""));
    }
    expect(reached.slice(0, 6)).toEqual(["Collapse the sidebar", "workspace-switcher-button", "nav-nodes", "nav-drafts", "nav-library", "nav-settings"]);
    await page.keyboard.press("Shift+Tab");
    await page.keyboard.press("Enter");
    await expect(page.getByTestId("tags-links-page")).toBeVisible();
  });
});

for (const activePath of ["", "Notes"]) {
  test.describe(`with the relative workspace path ${JSON.stringify(activePath)}`, () => {
    test.use({
      hostOptions: {
        prepare: ({ home, appData }) => {
          // The host runs in its home folder: a relative path would resolve there.
          mkdirSync(join(home, "Notes"), { recursive: true });
          mkdirSync(appData, { recursive: true });
          writeFileSync(join(appData, "config.json"), JSON.stringify({ activePath, knownPaths: [activePath], onboardingCompleted: true }));
        },
      },
    });

    test("the main window shows why the workspace is unavailable and no database is made", async ({ host, page }) => {
      await host.open(page, "main");
      await expect(page.getByTestId("workspace-unavailable")).toContainText(`Workspace path must be absolute: ${JSON.stringify(activePath)}`);
      await expect(page.getByTestId("frame")).toHaveCount(0);
      for (const file of ["quenlow.db", "Notes/quenlow.db"]) expect(existsSync(join(host.home, file)), file).toBe(false);
    });
  });
}

test.describe("keyboard focus", () => {
  test("every control that is not a text field shows the accent ring; text fields mark focus their own way", async ({ host, page }) => {
    await host.open(page, "main");
    await expect(page.getByTestId("setup-gate")).toBeVisible();
    // The kit's switch and check box beside the plain controls, styled by the page's own sheets.
    await page.evaluate(() => {
      const box = document.createElement("div");
      box.innerHTML = `
        <button id="start" type="button">start</button>
        <label class="set-check"><input id="check" class="set-check__input" type="checkbox"><span class="set-check__box"></span>Remember</label>
        <button id="switch" type="button" role="switch" aria-checked="false" class="set-toggle set-toggle--off"><span class="set-toggle__thumb"></span></button>
        <input id="plain-check" type="checkbox">
        <input id="radio" type="radio">
        <input id="range" type="range">
        <input id="colour" type="color">
        <input id="file" type="file">
        <input id="submit" type="submit">
        <select id="choice"><option>one</option></select>
        <input id="name" type="text">
        <input id="untyped">
        <input id="amount" type="NUMBER">
        <textarea id="note"></textarea>`;
      document.body.prepend(box);
      document.getElementById("start")!.focus();
    });
    const ringed = ["check", "switch", "plain-check", "radio", "range", "colour", "file", "submit", "choice"];
    const plain = ["name", "untyped", "amount", "note"];
    const seen: Record<string, string> = {};
    for (let i = 0; i < ringed.length + plain.length; i++) {
      await page.keyboard.press("Tab");
      const [id, ring] = await page.evaluate(() => {
        const el = document.activeElement as HTMLElement;
        // The kit's check box hides its input and draws the ring on the box beside it.
        const drawn = el.classList.contains("set-check__input") ? (el.nextElementSibling as HTMLElement) : el;
        const s = getComputedStyle(drawn);
        return [el.id, s.outlineStyle === "none" ? "none" : `${s.outlineStyle} ${s.outlineWidth} ${s.outlineColor}`];
      });
      seen[id] = ring;
    }
    const accent = await page.evaluate(() => {
      const probe = document.createElement("div");
      probe.style.color = "var(--color-accent)";
      document.body.append(probe);
      return getComputedStyle(probe).color;
    });
    const expected = Object.fromEntries([...ringed.map((id) => [id, `solid 2px ${accent}`]), ...plain.map((id) => [id, "none"])]);
    expect(seen).toEqual(expected);
  });
});
