// Which files can become pool images, and under what extension.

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
