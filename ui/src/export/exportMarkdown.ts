// One Markdown export: which memos, which file each goes to, the text of every file and the
// images beside them. The workspace and the disk come in as two ports, so the whole run is
// decided here and the host only reads and writes files.

import {
  ATTACHMENTS,
  type ExportScope,
  type MemoLink,
  allocateFileName,
  exportFolderOf,
  locationText,
  noteImageRefs,
  relativeHref,
  renderMemoMarkdown,
  rewriteNoteImages,
  slugify,
} from "./markdown";
import type { ExportDisk, ExportFile, ExportImage } from "../host/export";

/** A memo as the export reads it (for a hidden one, its decrypted read view). */
export interface ExportMemo {
  id: string;
  name: string;
  note: string | null;
  hidden: boolean;
  date: Date | null;
  dateEnd: Date | null;
  recurrenceRule: string | null;
  url: string | null;
  locationLabel: string | null;
  locationLat: number | null;
  locationLng: number | null;
  coverImageHash: string | null;
}

export interface ExportLink {
  fromNodeId: string;
  toNodeId: string;
  edgeTypeId: string;
}

export interface ImageRow {
  hash: string;
  ext: string;
  byteSize: number;
}

/** A hidden memo as the export reads it from the vault. */
export interface HiddenExportRead {
  /** Its decrypted read view. */
  memo: ExportMemo;
  /** The tags kept in the vault, ordered by name. */
  tagNames: string[];
  /** Its outgoing links, in stored order. */
  outgoing: ExportLink[];
}

/**
 * What the export reads from the workspace. Every read covers the whole export at once: each
 * statement is a round trip through the host's bridge, so none is made per memo.
 */
export interface ExportSource {
  /** Every memo, hidden ones included. */
  listMemos(): Promise<ExportMemo[]>;
  vaultUnlocked(): boolean;
  /** The given hidden memos, by id, each payload opened once. */
  readHidden(memos: ExportMemo[]): Promise<Map<string, HiddenExportRead>>;
  /** The tag names of the given visible memos, each list ordered by name; memos without tags may be absent. */
  tagNamesOfVisible(ids: string[]): Promise<Map<string, string[]>>;
  /** Every link, by creation time. */
  listLinks(): Promise<ExportLink[]>;
  listLinkTypes(): Promise<{ id: string; name: string }[]>;
  imageRows(hashes: string[]): Promise<Map<string, ImageRow>>;
  describeTime(memo: ExportMemo): string;
}

export type { CommitAnswer, ExistingFile, ExportDisk, ExportFile, ExportImage } from "../host/export";

export interface MarkdownExportSummary {
  memosExported: number;
  imagesCopied: number;
  imagesMissing: number;
  /** Files that carry the id of a memo that no longer exists; left in place. */
  orphans: string[];
  skippedHidden: number;
  hiddenExported: number;
  /** The folder the files went into. */
  folder: string;
}

const byName = (a: ExportMemo, b: ExportMemo) => a.name.localeCompare(b.name) || a.id.localeCompare(b.id);

export async function exportMarkdown(
  scope: ExportScope,
  chosenFolder: string,
  source: ExportSource,
  disk: ExportDisk,
): Promise<MarkdownExportSummary> {
  const all = await source.listMemos();
  const byId = new Map(all.map((m) => [m.id, m]));
  const unlocked = source.vaultUnlocked();
  const exportable = new Set(all.filter((m) => !m.hidden || unlocked).map((m) => m.id));

  const requested = scope.kind === "all" ? all.map((m) => m.id).filter((id) => exportable.has(id))
    : scope.kind === "single" ? [scope.id] : scope.ids;
  const chosenIds = requested.filter((id) => exportable.has(id));
  const skippedHidden = requested.length - chosenIds.length;

  const hiddenChosen = chosenIds.map((id) => byId.get(id)!).filter((m) => m.hidden);
  const hidden = hiddenChosen.length > 0 ? await source.readHidden(hiddenChosen) : new Map<string, HiddenExportRead>();
  const hiddenRead = (id: string) => {
    const read = hidden.get(id);
    if (!read) throw new Error(`Hidden memo ${id} could not be read from the vault`);
    return read;
  };
  const chosen: ExportMemo[] = chosenIds.map((id) => {
    const memo = byId.get(id)!;
    return memo.hidden ? { ...hiddenRead(id).memo, id, hidden: true } : memo;
  });
  const visibleIds = chosen.filter((m) => !m.hidden).map((m) => m.id);
  const visibleTags = visibleIds.length > 0 ? await source.tagNamesOfVisible(visibleIds) : new Map<string, string[]>();

  if (scope.kind !== "single") await disk.adoptLegacySubfolder(chosenFolder);
  const folder = exportFolderOf(scope, chosenFolder);
  const scanned = await disk.scanFolder(folder);

  // A memo keeps the file it got the first time, whatever its name is now.
  const previous = new Map<string, string>();
  for (const f of scanned) if (f.corvelId && !previous.has(f.corvelId)) previous.set(f.corvelId, f.relPath);
  const taken = new Set(scanned.map((f) => f.relPath));

  const sorted = [...chosen].sort(byName);
  const pathOf = new Map<string, string>();
  for (const memo of sorted) pathOf.set(memo.id, previous.get(memo.id) ?? allocateFileName(memo.name, taken));
  const chosenById = new Map(chosen.map((m) => [m.id, m]));

  // Outgoing links by source, kept in creation order.
  const linksFrom = new Map<string, ExportLink[]>();
  for (const l of await source.listLinks()) {
    const list = linksFrom.get(l.fromNodeId);
    if (list) list.push(l);
    else linksFrom.set(l.fromNodeId, [l]);
  }
  const typeNames = new Map((await source.listLinkTypes()).map((t) => [t.id, t.name]));
  const coverHashes = [...new Set(chosen.map((m) => m.coverImageHash).filter((h): h is string => !!h))];
  const rows = coverHashes.length > 0 ? await source.imageRows(coverHashes) : new Map<string, ImageRow>();

  const linkTarget = (fromPath: string, targetId: string): { name: string; href: string } | null => {
    const target = byId.get(targetId);
    if (!target) return null;
    const exported = chosenById.get(targetId);
    if (target.hidden && !exported) return null;
    const name = exported ? exported.name : target.name;
    const path = pathOf.get(targetId) ?? `${slugify(name)}.md`;
    return { name, href: relativeHref(fromPath, path) };
  };

  const files: ExportFile[] = [];
  const images = new Map<string, ExportImage>();
  const record = (image: ExportImage) => {
    if (!images.has(image.relPath)) images.set(image.relPath, image);
  };

  for (const memo of sorted) {
    const path = pathOf.get(memo.id)!;
    const tagNames = memo.hidden ? hiddenRead(memo.id).tagNames : (visibleTags.get(memo.id) ?? []);
    const own = memo.hidden
      ? hiddenRead(memo.id).outgoing
      : (linksFrom.get(memo.id) ?? []).filter((l) => byId.get(l.toNodeId)?.hidden === false);
    const memoLinks: MemoLink[] = [];
    for (const l of own) {
      const target = linkTarget(path, l.toNodeId);
      if (!target) continue;
      memoLinks.push({ typeName: typeNames.get(l.edgeTypeId) ?? "link", targetName: target.name, targetHref: target.href });
    }

    let coverHref: string | null = null;
    const row = memo.coverImageHash ? rows.get(memo.coverImageHash) : undefined;
    if (row) {
      const rel = `${ATTACHMENTS}/${row.hash}.${row.ext}`;
      coverHref = relativeHref(path, rel);
      record({ hash: row.hash, ext: row.ext, relPath: rel });
    }
    for (const ref of noteImageRefs(memo.note)) record({ ...ref, relPath: `${ATTACHMENTS}/${ref.hash}.${ref.ext}` });

    files.push({
      relPath: path,
      contents: renderMemoMarkdown({
        id: memo.id,
        name: memo.name,
        tagNames,
        timeText: source.describeTime(memo) || null,
        url: memo.url,
        locationText: locationText(memo.locationLabel, memo.locationLat, memo.locationLng),
        coverHref,
        noteBody: memo.note == null ? null : rewriteNoteImages(memo.note, path),
        links: memoLinks,
        hidden: memo.hidden,
      }),
    });
  }

  const answer = await disk.commit(folder, files, [...images.values()]);
  const orphans = scanned.filter((f) => f.corvelId !== null && !byId.has(f.corvelId)).map((f) => f.relPath);
  return {
    memosExported: answer.filesWritten,
    imagesCopied: answer.imagesCopied,
    imagesMissing: answer.imagesMissing,
    orphans,
    skippedHidden,
    hiddenExported: chosen.filter((m) => m.hidden).length,
    folder,
  };
}
