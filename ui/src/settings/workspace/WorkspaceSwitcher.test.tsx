// @vitest-environment happy-dom
// The sidebar's workspace switcher when the host refuses the switch: the user is told why.
import { afterEach, expect, it } from "vitest";
import { openTestDatabase, type TestDatabase } from "../../db/testing";
import { mountView, press, unmountView } from "../../kit/testMount";
import { clearToast, toastStore } from "../../kit/toast";
import { WorkspaceSwitcher } from "./WorkspaceSwitcher";

let t: TestDatabase;

afterEach(async () => {
  await unmountView();
  await t.close();
});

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
  const box = await mountView(<WorkspaceSwitcher collapsed={false} onManage={() => {}} />);
  await press(box.querySelector<HTMLButtonElement>("button")!);
  const item = [...box.querySelectorAll<HTMLButtonElement>('[role="menuitem"]')].find((b) => b.textContent?.includes("Work"));
  await press(item);
  expect(toastStore.get()?.title).toBe(shown);
});
