// @vitest-environment happy-dom
// The Settings footer's "Open workspace folder" when the host cannot show the folder at all.
import { afterEach, expect, it } from "vitest";
import { openTestDatabase, type TestDatabase } from "../db/testing";
import { mountView, press, unmountView } from "../kit/testMount";
import { clearToast, toastStore } from "../kit/toast";
import { SettingsPage } from "./SettingsPage";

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
      get_data_source_config: () => ({ activePath: "/home/a/Notes", knownPaths: ["/home/a/Notes"], onboardingCompleted: true }),
      "plugin:app|version": () => "1.0.0",
      updater_enabled: () => false,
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
