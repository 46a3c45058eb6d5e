// The two imports: their dialogs, mounted once by the main window, and the operations the
// workspace settings' buttons start.

import { memoImport } from "../app/ports";
import { folderImportDialog, markdownImportDialog } from "../app/screens";
import { lazyWhileIdle } from "../kit/lazyScreen";
import { folderImportState, startFolderImport } from "./folderImport";
import { markdownImportState, startVaultImport } from "./vaultImport";

const idle = (state: { kind: string }) => state.kind === "idle";

// Each dialog is a script of its own, loaded when its import starts.
export function installImports(): void {
  folderImportDialog.fill(lazyWhileIdle(folderImportState, idle, () => import("./FolderImportDialog").then((m) => m.FolderImportDialog)));
  markdownImportDialog.fill(lazyWhileIdle(markdownImportState, idle, () => import("./MarkdownImportDialog").then((m) => m.MarkdownImportDialog)));
  memoImport.fill({ startFolderImport, startVaultImport });
}
