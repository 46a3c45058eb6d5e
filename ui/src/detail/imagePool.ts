// Images of memos (covers and images in notes), as the detail sees them. The image pool that
// stores their bytes is not part of this build yet: storing answers a plain failure that the
// detail shows, never a pretended success. The image feature replaces the bodies here.

import { eq } from "drizzle-orm";
import { db } from "../db/database";
import { image } from "../db/schema";

export const IMAGES_UNAVAILABLE = "Images cannot be stored in this build yet: the image pool is not available.";

/** An image row: its content hash, stored extension and size in bytes. */
export interface ImageRow {
  hash: string;
  ext: string;
  byteSize: number;
}

const EXTENSIONS: Record<string, string> = {
  png: "png",
  jpg: "jpg",
  jpeg: "jpg",
  gif: "gif",
  webp: "webp",
  avif: "avif",
  svg: "svg",
};

const MEDIA_TYPES: Record<string, string> = {
  "image/png": "png",
  "image/jpeg": "jpg",
  "image/gif": "gif",
  "image/webp": "webp",
  "image/avif": "avif",
  "image/svg+xml": "svg",
};

/** The stored extension of an image file: by its name's extension, else by its media type. */
export function imageExtension(file: { name: string; type: string }): string | null {
  const dot = file.name.lastIndexOf(".");
  if (dot >= 0) {
    const byName = EXTENSIONS[file.name.slice(dot + 1).toLowerCase()];
    if (byName) return byName;
  }
  return MEDIA_TYPES[file.type.toLowerCase()] ?? null;
}

/** What an unsupported file is called in the error: its media type, else its name. */
export function unsupportedImageName(file: { name: string; type: string }): string {
  return file.type ? file.type : file.name;
}

/** Stores an image's bytes in the pool and records its row. */
export async function storeImage(_file: Blob, _ext: string): Promise<ImageRow> {
  throw new Error(IMAGES_UNAVAILABLE);
}

/** The image row of a hash, or null. */
export async function readImageRow(hash: string): Promise<ImageRow | null> {
  const rows = await db()
    .select({ hash: image.hash, ext: image.ext, byteSize: image.byteSize })
    .from(image)
    .where(eq(image.hash, hash))
    .limit(1);
  return rows[0] ?? null;
}

/** The reference written in notes and image elements. */
export function imageReference(hash: string, ext: string): string {
  return `corvel-image://${hash}.${ext}`;
}

/** The address the page loads an image from. */
export function imageAddress(hash: string, ext: string): string {
  return imageReference(hash, ext);
}
