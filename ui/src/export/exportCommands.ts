// The host's disk commands of the Markdown export. Their errors are the host's message texts
// and reach the caller as they are.

import { invoke } from "../ipc";
import type { CommitAnswer, ExistingFile, ExportDisk, ExportFile, ExportImage } from "./exportMarkdown";

export const exportDisk: ExportDisk = {
  async adoptLegacySubfolder(folder: string): Promise<void> {
    await invoke<null>("export_adopt_legacy_subfolder", { folder });
  },
  scanFolder(folder: string): Promise<ExistingFile[]> {
    return invoke<ExistingFile[]>("export_scan_folder", { folder });
  },
  commit(folder: string, files: ExportFile[], images: ExportImage[]): Promise<CommitAnswer> {
    return invoke<CommitAnswer>("export_commit", { folder, files, images });
  },
};
