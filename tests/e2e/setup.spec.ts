// The setup steps through the real host: a first launch from the gate to a working app, a
// workspace switch that fails, and the steps reopened from Settings.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { test, expect, withReadyWorkspace, type Host } from "./harness";

const RESUME_KEY = "corvel.setup.resumeStepIndex";

async function config(host: Host): Promise<{ activePath: string | null; onboardingCompleted: boolean }> {
  return (await host.invoke("get_data_source_config")).ok as { activePath: string | null; onboardingCompleted: boolean };
}

test.describe("a first launch", () => {
  test("goes from the gate through a new workspace into the app", async ({ host, page }) => {
    const folder = join(host.home, "Knowledge");
    mkdirSync(folder);
    await host.open(page, "main");
    const gate = page.getByTestId("setup-gate");
    await expect(gate).toBeVisible();
    await expect(gate.getByRole("heading", { name: "Welcome to Quenlow" })).toBeVisible();
    // Only the workspace step can be used without a database.
    await expect(page.getByTestId("setup-stepper-ai")).toBeDisabled();
    await expect(page.getByTestId("setup-stepper-capture")).toBeDisabled();
    await expect(page.getByTestId("setup-next")).toBeDisabled();
    await expect(page.getByRole("button", { name: "Skip for now" })).toHaveCount(0);

    await host.post("dialog", [folder]);
    await page.getByRole("button", { name: "Choose folder…" }).click();
    const picked = page.getByTestId("setup-workspace-picked");
    await expect(picked).toContainText(folder);
    await expect(picked).toContainText("Empty folder - a fresh workspace will be created here.");
    await expect(picked).toContainText("New workspace");
    const dialog = (await host.log()).find((e) => e.call === "dialog.open");
    expect(dialog).toMatchObject({ title: "Choose a folder for your Quenlow data", directory: true });

    await page.getByTestId("setup-next").click();
    // The switch reloads the page: the frame shows with the gate at the second step.
    await expect(page.getByTestId("frame")).toBeAttached();
    await expect(page.getByTestId("setup-step-ai")).toBeVisible();
    await expect(page.getByTestId("setup-stepper-workspace")).toHaveAttribute("data-done", "true");
    await expect(page.getByTestId("setup-stepper-ai")).toHaveAttribute("aria-current", "step");
    expect((await config(host)).activePath).toBe(folder);
    expect(await page.evaluate((k) => sessionStorage.getItem(k), RESUME_KEY)).toBeNull();

    // The AI step is optional: skipping finishes onboarding and the app is in use.
    await page.getByRole("button", { name: "Skip for now" }).click();
    await expect(page.getByTestId("setup-gate")).toHaveCount(0);
    await expect(page.getByTestId("nav-nodes")).toBeVisible();
    expect((await config(host)).onboardingCompleted).toBe(true);
    await page.reload();
    await expect(page.getByTestId("nav-nodes")).toBeVisible();
    await expect(page.getByTestId("setup-gate")).toHaveCount(0);
  });

  test("a switch that fails shows the command's message and can be tried again", async ({ host, page }) => {
    const folder = join(host.home, "Broken");
    // A directory where the database file should be: the workspace cannot be created.
    mkdirSync(join(folder, "quenlow.db"), { recursive: true });
    await host.open(page, "main");
    await host.post("dialog", [folder]);
    await page.getByRole("button", { name: "Choose folder…" }).click();
    await expect(page.getByTestId("setup-workspace-picked")).toContainText("Existing Quenlow workspace found - it will be used.");
    await page.getByTestId("setup-next").click();
    await expect(page.getByTestId("setup-switch-error")).toContainText("Failed to");
    await expect(page.getByTestId("setup-next")).toHaveText("Next");
    await expect(page.getByTestId("setup-next")).toBeEnabled();
    expect(await page.evaluate((k) => sessionStorage.getItem(k), RESUME_KEY)).toBeNull();
    expect((await config(host)).activePath).toBeNull();

    // Another folder works.
    const good = join(host.home, "Fresh");
    mkdirSync(good);
    await page.getByRole("button", { name: "Change" }).click();
    await host.post("dialog", [good]);
    await page.getByRole("button", { name: "Choose folder…" }).click();
    await page.getByTestId("setup-next").click();
    await expect(page.getByTestId("setup-step-ai")).toBeVisible();
  });

  test("a stored step index out of range opens the last step", async ({ host, page }) => {
    const folder = join(host.home, "Notes");
    mkdirSync(folder);
    expect((await host.invoke("switch_workspace", { path: folder })).err).toBeUndefined();
    await page.goto(host.pageUrl("main", "/mark.svg"));
    await page.evaluate((k) => sessionStorage.setItem(k, "9"), RESUME_KEY);
    await host.open(page, "main");
    await expect(page.getByTestId("setup-step-capture")).toBeVisible();
  });
});

test.describe("setup reopened from Settings", () => {
  test.use({ hostOptions: withReadyWorkspace() });

  test("walks the three steps as a dialog and the test capture reports that it couldn't run", async ({ host, page }) => {
    await host.open(page, "main");
    await page.getByTestId("nav-settings").click();
    await page.getByRole("button", { name: "Reopen setup" }).click();
    const dialog = page.getByTestId("setup-dialog");
    await expect(dialog).toBeVisible();
    await expect(dialog).toContainText("Reopen any time - nothing here is lost.");
    await expect(page.getByTestId("setup-workspace-active")).toContainText(join(host.home, "Notes"));
    await expect(page.getByTestId("setup-workspace-active")).toContainText("Your graph is stored here.");

    await page.getByTestId("setup-next").click();
    // The AI step embeds the "AI providers" section without its heading.
    await expect(dialog.getByTestId("ai-provider-openai")).toBeVisible();
    await expect(dialog).not.toContainText("02 · Intelligence");
    await page.getByTestId("setup-next").click();
    await expect(page.getByTestId("setup-step-capture")).toContainText("Set up capturing");
    await page.getByRole("button", { name: "Run a test capture" }).click();
    await expect(page.getByTestId("setup-test")).toContainText("Switch to your browser or app…");
    const result = page.getByTestId("setup-test-result");
    await expect(result).toContainText("Capture couldn't run", { timeout: 10_000 });
    // The step scrolls: the verdict is brought into view.
    await expect(result).toBeInViewport();
    await expect(page.getByRole("button", { name: "Run again" })).toBeEnabled();
    await expect(page.getByTestId("setup-stepper-capture")).toHaveAttribute("data-done", "false");

    await page.getByTestId("setup-done").click();
    await expect(dialog).toHaveCount(0);
    expect((await config(host)).onboardingCompleted).toBe(true);

    // The close button and the backdrop close it too.
    await page.getByRole("button", { name: "Reopen setup" }).click();
    await page.getByRole("button", { name: "Close setup" }).click();
    await expect(dialog).toHaveCount(0);
    await page.getByRole("button", { name: "Reopen setup" }).click();
    await page.mouse.click(5, 5);
    await expect(dialog).toHaveCount(0);
  });
});
