// The host's export commands: the Markdown target's folder scan and commit, and the notes
// application's export. Their errors are the host's message texts and reach the caller as they are.

import { invoke } from "../ipc";

export interface ExistingFile {
  relPath: string;
  corvelId: string | null;
}
export interface ExportFile {
  relPath: string;
  contents: string;
}
export interface ExportImage {
  hash: string;
  ext: string;
  relPath: string;
}
export interface CommitAnswer {
  filesWritten: number;
  imagesCopied: number;
  imagesMissing: number;
}

/** The host's three disk commands. */
export interface ExportDisk {
  adoptLegacySubfolder(folder: string): Promise<void>;
  scanFolder(folder: string): Promise<ExistingFile[]>;
  commit(folder: string, files: ExportFile[], images: ExportImage[]): Promise<CommitAnswer>;
}

export interface NoteInput {
  memoId: string;
  existingNoteId: string | null;
  name: string;
  bodyHtml: string;
}

export interface NoteResult {
  memoId: string;
  noteId?: string | null;
  created: boolean;
}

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

export function exportToNotesApp(folderName: string, notes: NoteInput[]): Promise<NoteResult[]> {
  return invoke<NoteResult[]>("apple_notes_export", { folderName, notes });
}
