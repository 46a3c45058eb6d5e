// While the setup gate covers the window, the window's keys belong to it: the memo browser
// and the frame behind it never act on a press, and a key typed after a field lost its focus
// ends up nowhere rather than in a search field behind the gate.
import { test, expect, withReadyWorkspace } from "./harness";

test.use({ hostOptions: withReadyWorkspace({ onboardingCompleted: false }) });

test("keys behind the setup gate do nothing", async ({ host, page }) => {
  test.setTimeout(120_000);
  await host.open(page, "main");
  const gate = page.getByTestId("setup-gate");
  await expect(gate).toBeVisible();
  await expect(page.getByTestId("frame")).toBeAttached();
  await page.getByTestId("setup-next").click();
  const key = gate.getByRole("textbox", { name: "OpenAI API key" });
  await expect(key).toBeVisible();

  // The browser's filter letters and the command-bar shortcut, pressed with nothing focused.
  await key.focus();
  await key.blur();
  for (const press of ["t", "l", "Shift+F", "Control+k", "Control+f", "j"]) await page.keyboard.press(press);
  await expect(page.getByTestId("add-filter-menu")).toHaveCount(0);
  await expect(page.getByTestId("command-palette")).toHaveCount(0);

  // A key typed into the field, whose focus goes halfway: the rest goes nowhere.
  await key.click();
  await page.keyboard.type("sk-abc");
  await key.blur();
  await page.keyboard.type("tsecret");
  await expect(key).toHaveValue("sk-abc");
  await expect(page.getByTestId("add-filter-menu")).toHaveCount(0);
  const focused = await page.evaluate(() => (document.activeElement as HTMLInputElement | null)?.value ?? "");
  expect(focused).not.toContain("secret");
  await page.screenshot({ path: "../tests/e2e/artifacts/setup-gate-keys.png", animations: "disabled" });

  // Once the gate is gone, the same keys act again.
  await gate.getByRole("button", { name: "Skip for now" }).click();
  await expect(gate).toHaveCount(0);
  await page.keyboard.press("Control+k");
  await expect(page.getByTestId("command-palette")).toBeVisible();
});
