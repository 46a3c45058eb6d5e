// Which memos use which images (node_image rows), the move of a memo's images between the
// plain and the vault pool, and the clean-up of rows and files that nothing uses any more.

import { and, eq, inArray, ne } from "drizzle-orm";
import { db } from "../db/database";
import { image, node, nodeImage } from "../db/schema";
import {
  deletePlainImage,
  deleteVaultImage,
  encryptImageToVault,
  listImageFiles,
} from "../host/images";

const NOTE_IMAGE = /corvel-image:\/\/([0-9a-f]{64})\.([a-z0-9]{1,8})/g;
const HASHES_PER_STATEMENT = 5_000;

export interface NoteImageRef {
  hash: string;
  ext: string;
}

export interface MemoImage {
  hash: string;
  source: "cover" | "markdown";
  ext: string;
  byteSize: number;
}

export interface CleanUpResult {
  deletedImageRows: number;
  deletedPlainFiles: number;
  deletedVaultFiles: number;
}

function chunks<T>(items: readonly T[]): T[][] {
  const parts: T[][] = [];
  for (let i = 0; i < items.length; i += HASHES_PER_STATEMENT) parts.push(items.slice(i, i + HASHES_PER_STATEMENT));
  return parts;
}

/** The note's image addresses, each pair of hash and extension once, in order of first appearance. */
export function scanNote(note: string | null | undefined): NoteImageRef[] {
  if (!note) return [];
  const seen = new Set<string>();
  const refs: NoteImageRef[] = [];
  for (const m of note.matchAll(NOTE_IMAGE)) {
    const key = `${m[1]}.${m[2]}`;
    if (seen.has(key)) continue;
    seen.add(key);
    refs.push({ hash: m[1], ext: m[2] });
  }
  return refs;
}

export async function imagesOfMemo(nodeId: string): Promise<MemoImage[]> {
  return db()
    .select({ hash: nodeImage.hash, source: nodeImage.source, ext: image.ext, byteSize: image.byteSize })
    .from(nodeImage)
    .innerJoin(image, eq(image.hash, nodeImage.hash))
    .where(eq(nodeImage.nodeId, nodeId));
}

export async function setCoverReference(nodeId: string, oldHash: string | null, newHash: string | null): Promise<void> {
  if (oldHash === newHash) return;
  if (oldHash)
    await db()
      .delete(nodeImage)
      .where(and(eq(nodeImage.nodeId, nodeId), eq(nodeImage.hash, oldHash), eq(nodeImage.source, "cover")));
  if (newHash) await db().insert(nodeImage).values({ nodeId, hash: newHash, source: "cover" }).onConflictDoNothing();
}

/** Makes the memo's "markdown" rows match the images its note shows (and that have a row). */
export async function syncNoteReferences(nodeId: string, note: string | null): Promise<void> {
  const scanned = [...new Set(scanNote(note).map((r) => r.hash))];
  const wanted = new Set<string>();
  for (const part of chunks(scanned)) {
    const rows = await db().select({ hash: image.hash }).from(image).where(inArray(image.hash, part));
    for (const r of rows) wanted.add(r.hash);
  }
  const present = await db()
    .select({ hash: nodeImage.hash })
    .from(nodeImage)
    .where(and(eq(nodeImage.nodeId, nodeId), eq(nodeImage.source, "markdown")));
  const presentSet = new Set(present.map((r) => r.hash));
  const missing = [...wanted].filter((h) => !presentSet.has(h));
  if (missing.length > 0)
    await db()
      .insert(nodeImage)
      .values(missing.map((hash) => ({ nodeId, hash, source: "markdown" as const })))
      .onConflictDoNothing();
  for (const { hash } of present) {
    if (wanted.has(hash)) continue;
    await db()
      .delete(nodeImage)
      .where(and(eq(nodeImage.nodeId, nodeId), eq(nodeImage.hash, hash), eq(nodeImage.source, "markdown")));
  }
}

/** Each hash once, with the extension of its first row. */
async function distinctImages(nodeId: string): Promise<NoteImageRef[]> {
  const byHash = new Map<string, string>();
  for (const row of await imagesOfMemo(nodeId)) if (!byHash.has(row.hash)) byHash.set(row.hash, row.ext);
  return [...byHash].map(([hash, ext]) => ({ hash, ext }));
}

/** The hashes among `hashes` that another memo of the given visibility still uses. */
async function usedElsewhere(nodeId: string, hashes: string[], hidden: boolean): Promise<Set<string>> {
  const used = new Set<string>();
  for (const part of chunks(hashes)) {
    const rows = await db()
      .select({ hash: nodeImage.hash })
      .from(nodeImage)
      .innerJoin(node, eq(node.id, nodeImage.nodeId))
      .where(and(inArray(nodeImage.hash, part), eq(node.hidden, hidden), ne(node.id, nodeId)));
    for (const r of rows) used.add(r.hash);
  }
  return used;
}

/** Seals the memo's images into the vault pool, then deletes plain files no visible memo uses. */
export async function moveImagesToVault(nodeId: string): Promise<void> {
  const refs = await distinctImages(nodeId);
  if (refs.length === 0) return;
  for (const { hash, ext } of refs) await encryptImageToVault(hash, ext);
  await deletePlainUnlessUsed(nodeId, refs);
}

/** The plain files of `refs` that no other visible memo uses go. */
export async function deletePlainUnlessUsed(nodeId: string, refs: readonly NoteImageRef[]): Promise<void> {
  const keep = await usedElsewhere(
    nodeId,
    refs.map((r) => r.hash),
    false,
  );
  for (const { hash, ext } of refs) if (!keep.has(hash)) await deletePlainImage(hash, ext);
}

export async function distinctImagesOfMemo(nodeId: string): Promise<NoteImageRef[]> {
  return distinctImages(nodeId);
}

/** The vault files of `refs` that no other hidden memo uses go. */
export async function deleteVaultUnlessUsed(nodeId: string, refs: readonly NoteImageRef[]): Promise<void> {
  const keep = await usedElsewhere(
    nodeId,
    refs.map((r) => r.hash),
    true,
  );
  for (const { hash } of refs) if (!keep.has(hash)) await deleteVaultImage(hash);
}

/** Deletes image rows nothing refers to, and pool files no memo of their kind uses. */
export async function cleanUpPool(): Promise<CleanUpResult> {
  const rows = await db().select({ hash: image.hash, ext: image.ext }).from(image);
  const result: CleanUpResult = { deletedImageRows: 0, deletedPlainFiles: 0, deletedVaultFiles: 0 };
  const visibleRefs = new Set<string>();
  const hiddenRefs = new Set<string>();
  const kept = new Set<string>();
  if (rows.length > 0) {
    const refs = await db()
      .select({ hash: nodeImage.hash, hidden: node.hidden })
      .from(nodeImage)
      .innerJoin(node, eq(node.id, nodeImage.nodeId));
    for (const r of refs) (r.hidden ? hiddenRefs : visibleRefs).add(r.hash);
    const unused = rows.filter((r) => !visibleRefs.has(r.hash) && !hiddenRefs.has(r.hash)).map((r) => r.hash);
    for (const part of chunks(unused)) await db().delete(image).where(inArray(image.hash, part));
    result.deletedImageRows = unused.length;
    for (const r of rows) if (visibleRefs.has(r.hash) || hiddenRefs.has(r.hash)) kept.add(r.hash);
  }
  const files = await listImageFiles();
  for (const { hash, ext } of files.plain) {
    if (kept.has(hash) && visibleRefs.has(hash)) continue;
    await deletePlainImage(hash, ext);
    result.deletedPlainFiles += 1;
  }
  for (const hash of files.vault) {
    if (kept.has(hash) && hiddenRefs.has(hash)) continue;
    await deleteVaultImage(hash);
    result.deletedVaultFiles += 1;
  }
  return result;
}
