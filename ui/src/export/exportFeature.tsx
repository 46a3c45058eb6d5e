// The export in this build: one store for the whole page, the dialog over the frame, and the
// entry points of the palette, the settings, the memo list and the detail.

import { memoExport, vault } from "../app/ports";
import { exportDialog } from "../app/screens";
import { invoke } from "../ipc";
import { listNodes } from "../services/node.service";
import { ExportDialog } from "./ExportDialog";
import { exportDisk } from "./exportCommands";
import { exportMarkdown } from "./exportMarkdown";
import { createExportStore, type ExportStore } from "./exportState";
import { workspaceExportSource } from "./workspaceSource";

const vaultUnlocked = () => vault.get().session.status.get().unlocked;

// The notes application of the other platform has no counterpart here, so the store offers
// Markdown files only.
export const exportStore: ExportStore = createExportStore({
  vaultUnlocked,
  listMemos: async () => (await listNodes({ includeHidden: true })).map((n) => ({ id: n.id, hidden: n.hidden })),
  chooseFolder: (options) => invoke<unknown>("plugin:dialog|open", { options }),
  exportMarkdown: (scope, folder) => exportMarkdown(scope, folder, workspaceExportSource(vaultUnlocked), exportDisk),
});

function MountedExportDialog() {
  return <ExportDialog store={exportStore} />;
}

export function installExport(): void {
  exportDialog.fill(MountedExportDialog);
  memoExport.fill({
    exportSingleMemo: (id) => void exportStore.startExport({ kind: "single", id }),
    exportSelection: (ids) => void exportStore.startExport({ kind: "selection", ids: [...ids] }),
    exportAllMemos: () => void exportStore.startExport({ kind: "all" }),
  });
}
