// The eight colours from which new tags and link types take theirs.

export const PALETTE = ["#f97316", "#10b981", "#ec4899", "#6366f1", "#a855f7", "#ef4444", "#14b8a6", "#3b82f6"] as const;

let lastIndex: number | null = null;

/** A random palette colour, never the one this function answered last. */
export function randomPaletteColor(random: () => number = Math.random): string {
  let index = Math.min(PALETTE.length - 1, Math.floor(random() * PALETTE.length));
  if (index === lastIndex) index = (index + 1) % PALETTE.length;
  lastIndex = index;
  return PALETTE[index];
}

/** A stable colour for a text (31-multiplier hash over its UTF-16 code units). */
export function paletteColorFor(text: string): string {
  let hash = 0;
  for (let i = 0; i < text.length; i++) hash = (Math.imul(hash, 31) + text.charCodeAt(i)) | 0;
  return PALETTE[Math.abs(hash) % PALETTE.length];
}
