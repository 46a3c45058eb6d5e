// @vitest-environment happy-dom
// Moving the workspace: the move runs as the host's task while the section waits, and no other
// workspace change can start until it is over.
import { afterEach, expect, it } from "vitest";
import { openTestDatabase, type TestDatabase } from "../../db/testing";
import { switchWorkspace } from "../../db/database";
import { mountView, press, settle, unmountView } from "../../kit/testMount";
import { WorkspaceSection } from "./WorkspaceSection";
import { WorkspaceSwitcher } from "./WorkspaceSwitcher";

let t: TestDatabase;

afterEach(async () => {
  await unmountView();
  await t.close();
});

const button = (box: HTMLElement, text: string) =>
  [...box.querySelectorAll<HTMLButtonElement>("button")].find((b) => b.textContent?.trim() === text);

it("a running move keeps the confirmation applying and refuses every other workspace change", async () => {
  let finishMove: (() => void) | null = null;
  const switched: string[] = [];
  t = await openTestDatabase({
    commands: {
      get_data_source_config: () => ({ activePath: "/home/a/Notes", knownPaths: ["/home/a/Notes", "/home/a/Work"], onboardingCompleted: true }),
      "plugin:dialog|open": () => "/home/a/Moved",
      check_db_exists_at_path: () => false,
      move_data_source: () => new Promise<null>((done) => (finishMove = () => done(null))),
      switch_workspace: (args) => {
        switched.push(String(args.path));
        return null;
      },
    },
  });
  const box = await mountView(
    <>
      <WorkspaceSwitcher collapsed={false} onManage={() => {}} />
      <WorkspaceSection />
    </>,
  );
  await press(button(box, "Move to a new folder…"));
  await press(box.querySelector<HTMLButtonElement>('[data-testid="workspace-confirm-button"]')!);
  expect(finishMove).not.toBeNull();

  const confirm = box.querySelector<HTMLButtonElement>('[data-testid="workspace-confirm-button"]')!;
  expect(confirm.textContent).toBe("Applying…");
  expect(confirm.disabled).toBe(true);
  expect(button(box, "Cancel")?.disabled).toBe(true);
  // The switcher offers no other folder, and a switch asked for in any other way is refused.
  await press(box.querySelector<HTMLButtonElement>('[data-testid="workspace-switcher-button"]')!);
  const work = [...box.querySelectorAll<HTMLButtonElement>('[role="menuitem"]')].find((b) => b.title === "/home/a/Work");
  expect(work?.disabled).toBe(true);
  await expect(switchWorkspace("/home/a/Work")).rejects.toThrow("Wait until the workspace has moved.");
  expect(switched).toEqual([]);

  finishMove!();
  await settle();
  expect(switched).toEqual(["/home/a/Moved"]);
});
