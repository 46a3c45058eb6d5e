// The export in this build: one store for the whole page, the dialog over the frame, and the
// entry points of the palette, the settings, the memo list and the detail.

import { memoExport, vault } from "../app/ports";
import { exportDialog } from "../app/screens";
import { chooseOnePath } from "../host/files";
import { listNodes } from "../services/node.service";
import { lazyWhileIdle } from "../kit/lazyScreen";
import { createExportStore, type ExportStore } from "./exportState";

const vaultUnlocked = () => vault.get().session.status.get().unlocked;

// The notes application the second target writes into exists only on the other platform: this
// build has no such application to address, so the store offers Markdown files only. The
// target's whole path is built and tested against a stand-in of that application; turning it
// on is this one switch.
const NOTES_TARGET = false;

export const exportStore: ExportStore = createExportStore({
  vaultUnlocked,
  listMemos: async () => (await listNodes({ includeHidden: true })).map((n) => ({ id: n.id, hidden: n.hidden })),
  chooseFolder: ({ title, directory }) => chooseOnePath({ title, directory }),
  // The runs, like the dialog, are scripts of their own, loaded when an export starts.
  exportMarkdown: async (scope, folder) => {
    const [{ exportMarkdown }, { workspaceExportSource }, { exportDisk }] = await Promise.all([
      import("./exportMarkdown"),
      import("./workspaceSource"),
      import("./exportCommands"),
    ]);
    return exportMarkdown(scope, folder, workspaceExportSource(vaultUnlocked), exportDisk);
  },
  exportAppleNotes: NOTES_TARGET
    ? async (scope) => {
        const [{ workspaceExportSource }, { notesPorts }, { exportToAppleNotes }] = await Promise.all([
          import("./workspaceSource"),
          import("./exportCommands"),
          import("./exportAppleNotes"),
        ]);
        return exportToAppleNotes(scope, workspaceExportSource(vaultUnlocked), notesPorts);
      }
    : undefined,
});

export function installExport(): void {
  exportDialog.fill(
    lazyWhileIdle(exportStore, (s) => s.kind === "idle", async () => {
      const { ExportDialog } = await import("./ExportDialog");
      return function MountedExportDialog() {
        return <ExportDialog store={exportStore} />;
      };
    }),
  );
  memoExport.fill({
    exportSingleMemo: (id) => void exportStore.startExport({ kind: "single", id }),
    exportSelection: (ids) => void exportStore.startExport({ kind: "selection", ids: [...ids] }),
    exportAllMemos: () => void exportStore.startExport({ kind: "all" }),
  });
}
