// The two imports: their dialogs, mounted once by the main window, and the operations the
// workspace settings' buttons start.

import { memoImport } from "../app/ports";
import { folderImportDialog, markdownImportDialog, settingsSections } from "../app/screens";
import { FolderImportDialog } from "./FolderImportDialog";
import { MarkdownImportDialog } from "./MarkdownImportDialog";
import { startFolderImport } from "./folderImport";
import { TransfersOnlySection } from "./TransfersCard";
import { startVaultImport } from "./vaultImport";

export function installImports(): void {
  folderImportDialog.fill(FolderImportDialog);
  markdownImportDialog.fill(MarkdownImportDialog);
  memoImport.fill({ startFolderImport, startVaultImport });
  // The Workspace section renders TransfersCard itself; without it, the card stands alone.
  if (!settingsSections.database.filled()) settingsSections.database.fill(TransfersOnlySection);
}
