// The folder import: one memo per file, each referring to its file in place (contents are
// never read), or one "folder-import" item of the classification queue.

import { classification, embeddings } from "../app/ports";
import { chooseOnePath, createBookmarksOfPresent, scanFolderFiles, type FileMeta } from "../host/files";
import { failureMessage } from "../ipc";
import { createStore, type Store } from "../core/store";
import { showToast } from "../kit/toast";
import { createNodes } from "../services/node.service";
import { FOLDER_TEXTS as T } from "./texts";

export type FolderImportState =
  | { kind: "idle" }
  | { kind: "scanning" }
  | { kind: "confirming"; folder: string; files: FileMeta[]; unreadable: number }
  | { kind: "error"; message: string };

export const folderImportState: Store<FolderImportState> = createStore<FolderImportState>({ kind: "idle" });

export function filterByDepth(files: readonly FileMeta[], depthLimit: number | null): FileMeta[] {
  return depthLimit === null ? [...files] : files.filter((f) => f.depth <= depthLimit);
}

export function maxDepth(files: readonly FileMeta[]): number {
  return files.reduce((max, f) => Math.max(max, f.depth), 0);
}

/** The file's name without its extension, when something is left. */
export function displayName(file: FileMeta): string {
  if (file.ext) {
    const ending = `.${file.ext}`;
    if (file.name.toLowerCase().endsWith(ending) && file.name.length > ending.length)
      return file.name.slice(0, file.name.length - ending.length);
  }
  return file.name;
}

export async function startFolderImport(): Promise<void> {
  if (folderImportState.get().kind === "scanning") return;
  let folder: string | null;
  try {
    folder = await chooseOnePath({ title: T.chooserTitle, directory: true });
  } catch (error) {
    folderImportState.set({ kind: "error", message: failureMessage(error, "Failed to open the folder chooser") });
    return;
  }
  if (!folder) return;
  folderImportState.set({ kind: "scanning" });
  try {
    const scan = await scanFolderFiles(folder);
    folderImportState.set({ kind: "confirming", folder, files: scan.files, unreadable: scan.unreadable });
  } catch (error) {
    folderImportState.set({ kind: "error", message: failureMessage(error, "Failed to scan the folder") });
  }
}

export async function runFolderImport(classify: boolean, depthLimit: number | null): Promise<void> {
  const state = folderImportState.get();
  if (state.kind !== "confirming") return;
  const files = filterByDepth(state.files, depthLimit);
  folderImportState.set({ kind: "idle" });
  if (files.length === 0) {
    showToast({ title: T.nothingTitle, detail: T.nothingDetail });
    return;
  }
  try {
    if (classify) {
      classification.get().enqueueFolderImport(files);
      showToast({ title: T.classifyingTitle, detail: T.classifying(files.length) });
      return;
    }
    // A file removed since the scan is left out and named; the others still import.
    const bookmarks = await createBookmarksOfPresent(files.map((file) => file.path));
    const present = files.flatMap((file, i) => {
      const bookmark = bookmarks[i];
      return bookmark === null ? [] : [{ file, bookmark }];
    });
    const skipped = files.filter((_, i) => bookmarks[i] === null).map((file) => file.name);
    const created = await createNodes(
      present.map(({ file, bookmark }) => ({
        name: displayName(file),
        fileReference: { bookmark, path: file.path },
        searchTerms: file.ext ? [file.ext] : [],
      })),
    );
    embeddings.get().queueForReembedding(created);
    showToast({ title: T.doneTitle, detail: T.done(created.length, skipped) });
  } catch (error) {
    showToast({ title: T.failedTitle, detail: failureMessage(error, "Failed to import the folder") });
  }
}

export function closeFolderImport(): void {
  folderImportState.set({ kind: "idle" });
}
