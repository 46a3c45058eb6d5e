// @vitest-environment happy-dom
// The Settings footer's "Open workspace folder" when the host cannot show the folder at all.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, expect, it } from "vitest";
import { openTestDatabase, type TestDatabase } from "../db/testing";
import { clearToast, toastStore } from "../kit/toast";
import { SettingsPage } from "./SettingsPage";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let t: TestDatabase;
let root: Root;
let box: HTMLDivElement;

afterEach(async () => {
  await act(async () => root?.unmount());
  box?.remove();
  await t.close();
});

async function settle() {
  for (let i = 0; i < 8; i++) await act(async () => new Promise((done) => setTimeout(done, 0)));
}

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
  box = document.createElement("div");
  document.body.append(box);
  root = createRoot(box);
  await act(async () => root.render(<SettingsPage />));
  await settle();
  const button = [...box.querySelectorAll<HTMLButtonElement>("button")].find((b) => b.textContent === "Open workspace folder");
  await act(async () => button!.click());
  await settle();
  expect(toastStore.get()?.title).toBe(shown);
});
