// @vitest-environment happy-dom
// The file section against the real host: bookmarks of real files, moved and deleted.
import { mkdirSync, mkdtempSync, renameSync, rmSync, unlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { startTestHost, type TestHost } from "../../../test-support/hostForTests";
import { setBridgeForTests } from "../../ipc";
import type { FileReference } from "./fileReference.service";
import { MemoFileSection } from "./MemoFileSection";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: TestHost;
let folder: string;
let root: Root;
let el: HTMLElement;
const calls: string[] = [];

beforeAll(async () => {
  host = await startTestHost();
});
afterAll(async () => {
  await host.stop();
});
beforeEach(() => {
  // Two levels down, so the search for a missing file stays inside the test's own folder.
  folder = join(mkdtempSync(join(tmpdir(), "file-section-")), "docs", "inner");
  mkdirSync(folder, { recursive: true });
  calls.length = 0;
  setBridgeForTests({
    label: "main",
    invoke: (cmd, args = {}) => {
      calls.push(cmd);
      return host.invoke(cmd, args);
    },
    listen: () => 0,
    unlisten: () => undefined,
    emit: async () => null,
    emitTo: async () => null,
  });
  el = document.createElement("div");
  document.body.appendChild(el);
  root = createRoot(el);
});
afterEach(() => {
  act(() => root.unmount());
  el.remove();
  setBridgeForTests(null);
  rmSync(join(folder, "..", ".."), { recursive: true, force: true });
});

async function reference(name: string): Promise<FileReference> {
  const path = join(folder, name);
  writeFileSync(path, "words");
  return { bookmark: (await host.invoke("file_bookmark_create", { path })) as string, path };
}

async function render(initial: FileReference | null, onCommit = vi.fn()): Promise<typeof onCommit> {
  await act(async () => root.render(<MemoFileSection initial={initial} onCommit={onCommit} />));
  return onCommit;
}

const waitFor = (check: () => void) => vi.waitFor(check, { timeout: 10_000 });
const buttons = () => [...el.querySelectorAll("button")].map((b) => b.textContent);

describe("MemoFileSection", () => {
  it("offers the file's actions when its bookmark resolves", async () => {
    const onCommit = await render(await reference("Report.txt"));
    await waitFor(() => expect(buttons()).toEqual(["Open", "Preview", "Open with…", "Reveal", "Remove"]));
    expect(el.querySelector(".node-detail__file-name")?.textContent).toBe("Report.txt");
    expect(onCommit).not.toHaveBeenCalled();
  });

  it("follows a renamed file and saves the fresh bookmark and path", async () => {
    const ref = await reference("draft.txt");
    renameSync(join(folder, "draft.txt"), join(folder, "final.txt"));
    const onCommit = await render(ref);
    await waitFor(() => expect(onCommit).toHaveBeenCalledTimes(1));
    const saved = onCommit.mock.calls[0][0] as FileReference;
    expect(saved.path).toBe(join(folder, "final.txt"));
    expect(saved.bookmark).not.toBe(ref.bookmark);
    expect(el.querySelector(".node-detail__file-name")?.textContent).toBe("final.txt");
  });

  it("shows a deleted file as unavailable, with only Re-attach and Remove", async () => {
    const ref = await reference("gone.txt");
    unlinkSync(join(folder, "gone.txt"));
    await render(ref);
    await waitFor(() => expect(buttons()).toEqual(["Re-attach", "Remove"]));
    expect(el.textContent).toContain("Unavailable");
  });

  it("turns unavailable when Open finds the file deleted after the check", async () => {
    const ref = await reference("late.txt");
    await render(ref);
    await waitFor(() => expect(buttons()[0]).toBe("Open"));
    unlinkSync(join(folder, "late.txt"));
    await act(async () => el.querySelector<HTMLButtonElement>("button")!.click());
    await waitFor(() => expect(buttons()).toEqual(["Re-attach", "Remove"]));
  });

  it("a bookmark that is not Base64 is unavailable", async () => {
    await render({ bookmark: "not base64!", path: "/tmp/x.txt" });
    await waitFor(() => expect(buttons()).toEqual(["Re-attach", "Remove"]));
  });
});
