// A memo's reference to a file: checking that it still finds its file (refreshing a stale
// bookmark), attaching a file, and opening, previewing or revealing what it refers to.

import {
  createBookmark,
  openFile,
  openFileWith,
  previewFile,
  resolveBookmark,
  revealInFolder,
} from "../../host/files";

export interface FileReference {
  bookmark: string;
  path: string;
}

export type FileCheck =
  | { status: "available"; path: string; refreshed: FileReference | null }
  | { status: "unavailable" };

export async function checkFileReference(reference: FileReference): Promise<FileCheck> {
  let resolved;
  try {
    resolved = await resolveBookmark(reference.bookmark);
  } catch {
    return { status: "unavailable" };
  }
  if (!resolved.stale) return { status: "available", path: resolved.path, refreshed: null };
  // A failed refresh still keeps the path the file was found at.
  let bookmark = reference.bookmark;
  try {
    bookmark = await createBookmark(resolved.path);
  } catch {
    // keep the old bookmark
  }
  return { status: "available", path: resolved.path, refreshed: { bookmark, path: resolved.path } };
}

export async function attachFile(path: string): Promise<FileReference> {
  return { bookmark: await createBookmark(path), path };
}

async function currentPath(reference: FileReference): Promise<string> {
  return (await resolveBookmark(reference.bookmark)).path;
}

export async function openReferencedFile(reference: FileReference): Promise<void> {
  await openFile(await currentPath(reference));
}

export async function openReferencedFileWith(reference: FileReference, appPath: string): Promise<void> {
  await openFileWith(await currentPath(reference), appPath);
}

export async function revealReferencedFile(reference: FileReference): Promise<void> {
  await revealInFolder([await currentPath(reference)]);
}

export async function previewReferencedFile(reference: FileReference): Promise<void> {
  await previewFile(await currentPath(reference));
}
