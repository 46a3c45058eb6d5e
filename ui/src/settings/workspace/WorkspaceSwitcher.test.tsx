// @vitest-environment happy-dom
// The sidebar's workspace switcher when the host refuses the switch: the user is told why.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, expect, it } from "vitest";
import { openTestDatabase, type TestDatabase } from "../../db/testing";
import { clearToast, toastStore } from "../../kit/toast";
import { WorkspaceSwitcher } from "./WorkspaceSwitcher";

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
  ["the host's own message", { code: "switch_workspace", message: "The folder /mnt/usb is not writable" }, "The folder /mnt/usb is not writable"],
  ["a sentence of its own when the refusal has no message", {}, "Failed to switch workspace"],
])("a refused switch shows %s", async (_case, refusal, shown) => {
  t = await openTestDatabase({
    commands: {
      get_data_source_config: () => ({ activePath: "/home/a/Notes", knownPaths: ["/home/a/Notes", "/mnt/usb/Work"], onboardingCompleted: true }),
      switch_workspace: () => {
        throw refusal;
      },
    },
  });
  clearToast();
  box = document.createElement("div");
  document.body.append(box);
  root = createRoot(box);
  await act(async () => root.render(<WorkspaceSwitcher collapsed={false} onManage={() => {}} />));
  await settle();
  await act(async () => box.querySelector<HTMLButtonElement>("button")!.click());
  await settle();
  const item = [...box.querySelectorAll<HTMLButtonElement>('[role="menuitem"]')].find((b) => b.textContent?.includes("Work"));
  await act(async () => item!.click());
  await settle();
  expect(toastStore.get()?.title).toBe(shown);
});
