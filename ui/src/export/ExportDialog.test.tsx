// @vitest-environment happy-dom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { ExportDialog } from "./ExportDialog";
import type { MarkdownExportSummary } from "./exportMarkdown";
import { createExportStore, type ExportSteps } from "./exportState";
import type { ExportScope } from "./markdown";

let root: Root;
let host: HTMLElement;
beforeEach(() => {
  (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
});

const SUMMARY: MarkdownExportSummary = {
  memosExported: 1, imagesCopied: 0, imagesMissing: 0, orphans: [], skippedHidden: 0, hiddenExported: 0,
  folder: "/home/u/Out/quenlow-export",
};

function mount(over: Partial<ExportSteps> & { unlocked?: boolean } = {}) {
  const store = createExportStore({
    vaultUnlocked: () => over.unlocked ?? false,
    listMemos: async () => [{ id: "a", hidden: false }, { id: "h1", hidden: true }, { id: "h2", hidden: true }],
    chooseFolder: async () => "/home/u/out",
    exportMarkdown: async () => SUMMARY,
    exportAppleNotes: async () => ({ created: 1, updated: 3, skippedHidden: 2, unmapped: 0 }),
    ...over,
  });
  act(() => root.render(<ExportDialog store={store} />));
  return store;
}

const text = (selector: string) => [...host.querySelectorAll(selector)].map((e) => e.textContent);
const click = async (label: string) => {
  const button = [...host.querySelectorAll("button")].find((b) => b.textContent?.startsWith(label));
  expect(button, label).toBeDefined();
  await act(async () => button!.click());
};

describe("the export dialog", () => {
  it("shows nothing while idle", () => {
    mount();
    expect(host.innerHTML).toBe("");
  });

  it.each([
    [{ kind: "single", id: "a" }, false, "Export memo", []],
    [{ kind: "selection", ids: ["h1"] }, false, "Export 1 memo", []],
    [
      { kind: "selection", ids: ["a", "h1", "h2"] },
      true,
      "Export 3 memos",
      ["Includes 2 hidden memos as readable files (vault unlocked).", "Hidden memos are always skipped."],
    ],
    [{ kind: "single", id: "h1" }, true, "Export memo", ["Includes 1 hidden memo as readable file (vault unlocked).", "Hidden memos are always skipped."]],
  ] as [ExportScope, boolean, string, string[]][])("offers the two targets for %j (unlocked: %s)", async (scope, unlocked, title, notes) => {
    const store = mount({ unlocked });
    await act(() => store.startExport(scope));
    const dialog = host.querySelector(".export-modal-overlay")!;
    expect(dialog.getAttribute("role")).toBe("dialog");
    expect(dialog.getAttribute("aria-modal")).toBe("true");
    expect(text(".export-modal__title")).toEqual([title]);
    expect(text(".export-modal__help")).toEqual(["Choose where to export."]);
    expect(text(".export-modal__choice-title")).toEqual(["Markdown files", "Apple Notes"]);
    expect(text(".export-modal__choice-help")).toEqual([
      "One file per memo in a folder you pick.",
      `Into a "Quenlow" folder in the Notes app.`,
    ]);
    expect(text(".export-modal__choice-note")).toEqual(notes);
    await click("Cancel");
    expect(store.get().kind).toBe("idle");
  });

  it("asks before hidden memos are written, shows the run with no way out, then the summary", async () => {
    let finish!: (s: MarkdownExportSummary) => void;
    const store = mount({ unlocked: true, exportMarkdown: () => new Promise((r) => (finish = r)) });
    await act(() => store.startExport({ kind: "all" }));
    expect(text(".export-modal__title")).toEqual(["Export all memos"]);
    expect(text(".export-modal__help")).toEqual([
      "The vault is unlocked: 2 hidden memos will be exported as readable files. Lock the vault first to leave them out.",
    ]);
    expect(text("button")).toEqual(["Cancel", "Export"]);
    await click("Export");
    expect(text(".export-modal__title")).toEqual(["Exporting all memos…"]);
    expect(text(".export-modal__help")).toEqual(["Writing Markdown files and copying images."]);
    expect(host.querySelector(".export-modal__spinner")?.getAttribute("aria-hidden")).toBe("true");
    expect(host.querySelectorAll("button")).toHaveLength(0);
    // Escape does not dismiss a run.
    await act(async () => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })));
    expect(store.get().kind).toBe("running");

    await act(async () =>
      finish({
        memosExported: 3, imagesCopied: 1, imagesMissing: 2, orphans: ["a.md", "old/b.md"], skippedHidden: 0, hiddenExported: 2,
        folder: "/home/u/Out/quenlow-export",
      }),
    );
    expect(text(".export-modal__title")).toEqual(["Export complete"]);
    expect(text(".export-modal__folder")).toEqual(["Files written to /home/u/Out/quenlow-export"]);
    expect(text(".export-modal__stats li")).toEqual([
      "3 memos exported",
      "1 image copied",
      "2 images could not be found",
      "2 hidden memos exported as readable files (vault unlocked)",
    ]);
    expect(text(".export-modal__stats b")).toEqual(["3", "1", "2", "2"]);
    expect(text(".export-modal__warn")).toHaveLength(2);
    expect(text(".export-modal__orphans .export-modal__help")).toEqual([
      "2 exported files no longer match a memo in Quenlow. They were left in place - clean up if you wish:",
    ]);
    expect(text(".export-modal__orphan-list li")).toEqual(["a.md", "old/b.md"]);
    await click("Done");
    expect(host.innerHTML).toBe("");
  });

  it("shows the other target's summary and an error's own message", async () => {
    const store = mount();
    await act(() => store.startExport({ kind: "single", id: "a" }));
    await click("Apple Notes");
    expect(text(".export-modal__stats li")).toEqual(["1 note created", "3 notes updated", "2 hidden memos skipped"]);
    await click("Done");

    const failing = mount({ exportMarkdown: async () => { throw new Error(`Failed to write "/x/a.md": Permission denied`); } });
    await act(() => failing.startExport({ kind: "all" }));
    expect(text(".export-modal__title")).toEqual(["Export failed"]);
    expect(text(".export-modal__error")).toEqual([`Failed to write "/x/a.md": Permission denied`]);
    await click("Close");
    expect(failing.get().kind).toBe("idle");
  });
});
