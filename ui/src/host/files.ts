// File references: a bookmark that finds a local file again after it moved, opening and
// previewing referenced files, and the folder scans of the two imports.

import { ServiceException } from "../core/errors";
import { asErrorRecord, errorText, invoke } from "../ipc";

/** A referenced file that cannot be found any more. */
export class FileUnavailableException extends ServiceException {
  constructor(message: string, options?: { cause?: unknown }) {
    super(message, options);
    this.name = "FileUnavailableException";
  }
}

export interface ResolvedBookmark {
  path: string;
  stale: boolean;
}

/** One file of a folder scan; depth 0 is directly in the scanned folder. */
export interface FileMeta {
  path: string;
  name: string;
  ext: string | null;
  depth: number;
}

export interface MarkdownNoteFile {
  path: string;
  name: string;
  content: string;
  createdAtMs: number;
  modifiedAtMs: number;
}

/** What a scan found, and how many entries it passed by because they could not be read. */
export interface ScanResult<T> {
  files: T[];
  unreadable: number;
}

/** The interface exception for a failed file command. */
export function fileCommandError(error: unknown): ServiceException {
  const record = asErrorRecord(error);
  if (!record) return new ServiceException(`File command failed: ${errorText(error)}`, { cause: error });
  if (record.code === "unavailable") return new FileUnavailableException(record.message, { cause: error });
  return new ServiceException(`File command failed (${record.code}): ${record.message}`, { cause: error });
}

async function call<T>(cmd: string, args: Record<string, unknown>): Promise<T> {
  try {
    return await invoke<T>(cmd, args);
  } catch (error) {
    throw fileCommandError(error);
  }
}

export function createBookmark(path: string): Promise<string> {
  return call<string>("file_bookmark_create", { path });
}

/** `map` over `items` with at most `limit` calls running at once; results in input order, the first failure rejects. */
async function mapInFlight<T, R>(items: readonly T[], limit: number, task: (item: T) => Promise<R>): Promise<R[]> {
  const results: R[] = new Array(items.length);
  let next = 0;
  let failed = false;
  const worker = async () => {
    while (next < items.length && !failed) {
      const i = next++;
      try {
        results[i] = await task(items[i]);
      } catch (error) {
        failed = true;
        throw error;
      }
    }
  };
  await Promise.all(Array.from({ length: Math.min(limit, items.length) }, worker));
  return results;
}

// Bookmark requests in flight at once: each is a short call, so overlapping them hides the
// round trips through the bridge.
const BOOKMARKS_IN_FLIGHT = 16;

/** Bookmarks of many files, in the order of `paths`; the first failure rejects. */
export function createBookmarks(paths: readonly string[]): Promise<string[]> {
  return mapInFlight(paths, BOOKMARKS_IN_FLIGHT, createBookmark);
}

// Paths per bookmark call: a round trip costs far more than the host's stat of a file, and
// a thousand keep each answer small.
const BOOKMARKS_PER_CALL = 1000;

/**
 * Bookmarks of many files, in the order of `paths`, with null for a file that is gone or can no
 * longer be read; any other failure rejects.
 */
export async function createBookmarksOfPresent(paths: readonly string[]): Promise<(string | null)[]> {
  const out: (string | null)[] = [];
  for (let start = 0; start < paths.length; start += BOOKMARKS_PER_CALL)
    out.push(...(await call<(string | null)[]>("file_bookmark_create_many", { paths: paths.slice(start, start + BOOKMARKS_PER_CALL) })));
  return out;
}

export function resolveBookmark(bookmark: string): Promise<ResolvedBookmark> {
  return call<ResolvedBookmark>("file_bookmark_resolve", { bookmark });
}

export async function openFile(path: string): Promise<void> {
  await call<null>("file_open", { path });
}

export async function openFileWith(path: string, appPath: string): Promise<void> {
  await call<null>("file_open_with", { path, appPath });
}

export async function previewFile(path: string): Promise<void> {
  await call<null>("file_preview", { path });
}

export function scanFolderFiles(folder: string): Promise<ScanResult<FileMeta>> {
  return call<ScanResult<FileMeta>>("file_scan_folder", { folder });
}

/** Every Markdown note below the folder, with its text and file times. */
export async function scanVault(folder: string): Promise<ScanResult<MarkdownNoteFile>> {
  try {
    return await invoke<ScanResult<MarkdownNoteFile>>("markdown_scan_vault", { folder });
  } catch (error) {
    const record = asErrorRecord(error);
    if (record) throw new ServiceException(`Vault scan failed (${record.code}): ${record.message}`, { cause: error });
    throw new ServiceException(`Vault scan failed: ${errorText(error)}`, { cause: error });
  }
}

/** Shows the files selected in the system's file manager. */
export async function revealInFolder(paths: string | readonly string[]): Promise<void> {
  await invoke<null>("plugin:opener|reveal_item_in_dir", { paths: typeof paths === "string" ? [paths] : [...paths] });
}

/** Makes a bookmark for an absolute path; fails with the host's message. */
export async function fileBookmarkCreate(path: string): Promise<string> {
  try {
    return await invoke<string>("file_bookmark_create", { path });
  } catch (error) {
    throw new ServiceException(errorText(error), { cause: error });
  }
}

interface ChooserOptions {
  title: string;
  directory: boolean;
  defaultPath?: string;
  filters?: { name: string; extensions: string[] }[];
}

/** One path from the platform's file chooser; null when cancelled or not a single path. */
export async function chooseOnePath(options: ChooserOptions): Promise<string | null> {
  const chosen = await invoke<string | string[] | null>("plugin:dialog|open", { options: { ...options, multiple: false } });
  if (Array.isArray(chosen)) return chosen.length === 1 ? chosen[0] : null;
  return typeof chosen === "string" && chosen ? chosen : null;
}
