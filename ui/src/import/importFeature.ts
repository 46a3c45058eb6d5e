// The two imports: their dialogs, mounted once by the main window, and the operations the
// workspace settings' buttons start.

import { memoImport } from "../app/ports";
import { folderImportDialog, markdownImportDialog } from "../app/screens";
import { FolderImportDialog } from "./FolderImportDialog";
import { MarkdownImportDialog } from "./MarkdownImportDialog";
import { startFolderImport } from "./folderImport";
import { startVaultImport } from "./vaultImport";

export function installImports(): void {
  folderImportDialog.fill(FolderImportDialog);
  markdownImportDialog.fill(MarkdownImportDialog);
  memoImport.fill({ startFolderImport, startVaultImport });
}
