// @vitest-environment happy-dom
// The Settings page: its sections as their features fill their ports, and the footer's "Open
// workspace folder" when the host cannot show the folder at all.
import { act } from "react";
import { afterEach, expect, it } from "vitest";
import { settingsSections } from "../app/screens";
import { openTestDatabase, type TestDatabase } from "../db/testing";
import { mountView, press, unmountView } from "../kit/testMount";
import { clearToast, toastStore } from "../kit/toast";
import { SettingsPage } from "./SettingsPage";

const HOST = {
  get_data_source_config: () => ({ activePath: "/home/a/Notes", knownPaths: ["/home/a/Notes"], onboardingCompleted: true }),
  "plugin:app|version": () => "1.0.0",
  updater_enabled: () => false,
};

let t: TestDatabase;

afterEach(async () => {
  await unmountView();
  await t.close();
});

it.each([
  ["the host's own message", { code: "reveal", message: 'No such file or folder: "/home/a/Notes"' }, 'No such file or folder: "/home/a/Notes"'],
  ["a sentence of its own when the refusal has no message", {}, "Failed to open the workspace folder"],
])("a folder the host cannot show gives %s", async (_case, refusal, shown) => {
  t = await openTestDatabase({
    commands: {
      ...HOST,
      "plugin:opener|reveal_item_in_dir": () => {
        throw refusal;
      },
    },
  });
  clearToast();
  const box = await mountView(<SettingsPage />);
  const button = [...box.querySelectorAll<HTMLButtonElement>("button")].find((b) => b.textContent === "Open workspace folder");
  await press(button);
  expect(toastStore.get()?.title).toBe(shown);
});

it("a section shows its feature's view once the feature fills its port, and the placeholder again when it empties", async () => {
  t = await openTestDatabase({ commands: HOST });
  const box = await mountView(<SettingsPage />);
  expect(box.querySelector('[data-testid="settings-slot-mcp"]')).not.toBeNull();
  await act(async () => settingsSections.mcp.fill(() => <p data-testid="mcp-section">filled</p>));
  expect(box.querySelector('[data-testid="mcp-section"]')).not.toBeNull();
  expect(box.querySelector('[data-testid="settings-slot-mcp"]')).toBeNull();
  // The other sections keep what they showed.
  expect(box.querySelector('[data-testid="settings-slot-vault"]')).not.toBeNull();
  await act(async () => settingsSections.mcp.clear());
  expect(box.querySelector('[data-testid="mcp-section"]')).toBeNull();
  expect(box.querySelector('[data-testid="settings-slot-mcp"]')).not.toBeNull();
});
