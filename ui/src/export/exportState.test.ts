import { describe, expect, it } from "vitest";

import type { MarkdownExportSummary } from "./exportMarkdown";
import { CHOOSE_FOLDER_TITLE, type ExportState, type ExportSteps, createExportStore } from "./exportState";
import type { ExportScope } from "./markdown";

const SUMMARY: MarkdownExportSummary = {
  memosExported: 2, imagesCopied: 0, imagesMissing: 0, orphans: [], skippedHidden: 0, hiddenExported: 0, folder: "/out",
};

function setup(over: Partial<ExportSteps> & { unlocked?: boolean; folder?: unknown } = {}) {
  const seen: ExportState[] = [];
  const exported: [ExportScope, string][] = [];
  const chooser: unknown[] = [];
  const store = createExportStore({
    vaultUnlocked: () => over.unlocked ?? false,
    listMemos: async () => [{ id: "a", hidden: false }, { id: "h1", hidden: true }, { id: "h2", hidden: true }],
    chooseFolder: async (options) => {
      chooser.push(options);
      return "folder" in over ? over.folder : "/home/u/out";
    },
    exportMarkdown: async (scope, folder) => {
      exported.push([scope, folder]);
      return SUMMARY;
    },
    exportAppleNotes: async () => ({ created: 1, updated: 0, skippedHidden: 0, unmapped: 0 }),
    ...over,
  });
  store.subscribe((s) => seen.push(s));
  return { store, seen, exported, chooser };
}

describe("export steps", () => {
  it.each([
    [{ kind: "single", id: "h1" } as ExportScope, true, { kind: "choosing", label: "memo", hiddenIncluded: 1 }],
    [{ kind: "selection", ids: ["a", "h1", "h2"] } as ExportScope, true, { kind: "choosing", label: "3 memos", hiddenIncluded: 2 }],
    [{ kind: "selection", ids: ["h1"] } as ExportScope, false, { kind: "choosing", label: "1 memo", hiddenIncluded: 0 }],
    [{ kind: "all" } as ExportScope, true, { kind: "confirm-hidden", label: "all memos", hiddenIncluded: 2 }],
  ])("starting %j (vault unlocked: %s)", async (scope, unlocked, expected) => {
    const { store } = setup({ unlocked });
    await store.startExport(scope);
    expect(store.get()).toEqual({ ...expected, scope });
  });

  it("exports everything at once when the vault is locked, after a folder is chosen", async () => {
    const { store, seen, exported, chooser } = setup();
    await store.startExport({ kind: "all" });
    expect(chooser).toEqual([{ directory: true, multiple: false, title: CHOOSE_FOLDER_TITLE }]);
    expect(exported).toEqual([[{ kind: "all" }, "/home/u/out"]]);
    expect(seen).toEqual([
      { kind: "running", label: "all memos", target: "markdown" },
      { kind: "done", target: "markdown", summary: SUMMARY },
    ]);
    store.closeExport();
    expect(store.get()).toEqual({ kind: "idle" });
  });

  it.each([null, ["/a", "/b"], undefined])("a chooser answer of %j goes back to idle", async (folder) => {
    const { store, exported } = setup({ folder });
    await store.startExport({ kind: "single", id: "a" });
    await store.chooseExportTarget("markdown");
    expect(store.get()).toEqual({ kind: "idle" });
    expect(exported).toEqual([]);
  });

  it.each([
    [new Error("Unsafe export path: ../x"), "Unsafe export path: ../x"],
    ["Failed to write \"/x/a.md\": Permission denied", "Failed to write \"/x/a.md\": Permission denied"],
  ])("a failing export ends in the error state", async (thrown, message) => {
    const { store } = setup({ unlocked: true, exportMarkdown: async () => { throw thrown; } });
    await store.startExport({ kind: "all" });
    await store.confirmHiddenExport();
    expect(store.get()).toEqual({ kind: "error", message });
  });

  it.each([
    [{ kind: "single", id: "a" } as ExportScope, true, null],
    [{ kind: "selection", ids: ["a", "h1"] } as ExportScope, true, { kind: "confirm-hidden", label: "2 memos", hiddenIncluded: 1 }],
    [{ kind: "selection", ids: ["a", "h1"] } as ExportScope, false, null],
    [{ kind: "single", id: "h2" } as ExportScope, true, { kind: "confirm-hidden", label: "memo", hiddenIncluded: 1 }],
  ])("with one target, %j (vault unlocked: %s) skips the choice", async (scope, unlocked, confirm) => {
    const { store, exported, chooser } = setup({ unlocked, exportAppleNotes: undefined });
    await store.startExport(scope);
    if (confirm) {
      expect(store.get()).toEqual({ ...confirm, scope });
      expect(chooser).toEqual([]);
      await store.confirmHiddenExport();
    }
    expect(chooser).toHaveLength(1);
    expect(exported).toEqual([[scope, "/home/u/out"]]);
    expect(store.get().kind).toBe("done");
  });

  it("ignores starts and second clicks while a step is open or running", async () => {
    let release!: (folder: string) => void;
    const { store, exported, chooser } = setup({
      chooseFolder: (options) => {
        chooser.push(options);
        return new Promise((r) => (release = r));
      },
    });
    await store.startExport({ kind: "selection", ids: ["a"] });
    await store.startExport({ kind: "all" });
    expect(store.get().kind).toBe("choosing");

    const first = store.chooseExportTarget("markdown");
    void store.chooseExportTarget("markdown");
    void store.startExport({ kind: "all" });
    await Promise.resolve();
    expect(chooser).toHaveLength(1);
    release("/home/u/out");
    await first;
    expect(exported).toEqual([[{ kind: "selection", ids: ["a"] }, "/home/u/out"]]);
    expect(store.get().kind).toBe("done");

    // From done a new start replaces the state.
    await store.startExport({ kind: "single", id: "a" });
    expect(store.get()).toMatchObject({ kind: "choosing", label: "memo" });
    // Actions of other steps do nothing here.
    await store.confirmHiddenExport();
    expect(store.get().kind).toBe("choosing");
  });
});
