// The host's commands of both export targets. Their errors are the host's message texts and
// reach the caller as they are.

import { getSetting, setSetting } from "../db/settings";
import { invoke } from "../ipc";
import type { NoteResult, NotesPorts } from "./exportAppleNotes";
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

export const notesPorts: NotesPorts = {
  exportNotes: (folderName, notes) => invoke<NoteResult[]>("apple_notes_export", { folderName, notes }),
  readMap: () => getSetting("appleNotesExportMap"),
  writeMap: (text) => setSetting("appleNotesExportMap", text),
};
