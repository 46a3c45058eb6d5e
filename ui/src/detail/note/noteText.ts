// Text work of the note editor that needs no page: finding search matches, locating a
// selected passage in the note's source, and placing an attached image's reference.

/** The characters that mean something in a pattern, taken literally. Only these: a `u`
 *  pattern refuses needless escapes such as "\-", and the queries are user text. */
export function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

export interface TextMatch {
  /** Which of the given texts. */
  index: number;
  start: number;
  end: number;
}

/** Every occurrence of the trimmed query in each text, ignoring case, not overlapping. */
export function findMatches(texts: readonly string[], query: string): TextMatch[] {
  const needle = query.trim();
  if (!needle) return [];
  const pattern = new RegExp(escapeRegExp(needle), "giu");
  const matches: TextMatch[] = [];
  texts.forEach((text, index) => {
    pattern.lastIndex = 0;
    for (let m = pattern.exec(text); m; m = pattern.exec(text)) {
      matches.push({ index, start: m.index, end: m.index + m[0].length });
      if (m[0].length === 0) pattern.lastIndex += 1;
    }
  });
  return matches;
}

/** The current match after a step of `delta`, wrapping around both ways. */
export function stepMatch(current: number, delta: number, count: number): number {
  if (count === 0) return 0;
  return (((current + delta) % count) + count) % count;
}

export interface Extraction {
  /** The note without the passage (null when nothing is left). */
  remaining: string | null;
  /** The trimmed passage. */
  extracted: string;
}

/**
 * Finds a passage selected in the rendered note inside its source: first as the exact text,
 * else as its blank-separated words (each literal) joined by any run of white space, since
 * the rendered text joins lines and drops Markdown's own line breaks.
 */
export function locatePassage(source: string, selection: string): { start: number; end: number } | null {
  const passage = selection.trim();
  if (!passage) return null;
  const exact = source.indexOf(passage);
  if (exact >= 0) return { start: exact, end: exact + passage.length };
  const words = passage.split(/\s+/).filter(Boolean).map(escapeRegExp);
  if (words.length === 0) return null;
  const match = new RegExp(words.join("\\s+"), "u").exec(source);
  return match ? { start: match.index, end: match.index + match[0].length } : null;
}

/** Cuts the passage out of the note and tidies the seam; null when it cannot be found. */
export function extractPassage(source: string, selection: string): Extraction | null {
  const found = locatePassage(source, selection);
  if (!found) return null;
  const before = source.slice(0, found.start);
  let after = source.slice(found.end);
  if (/[ \t]$/.test(before) && /^[ \t]/.test(after)) after = after.replace(/^[ \t]+/, "");
  const remaining = (before + after)
    .replace(/[ \t]+\n/g, "\n")
    .replace(/\n{3,}/g, "\n\n")
    .trim();
  return { remaining: remaining ? remaining : null, extracted: selection.trim() };
}

/** The text that replaces the selection [start, end) when an image is attached, with line
 *  breaks around it where its neighbours lack them, and where the caret goes after it. */
export function insertImageReference(
  text: string,
  start: number,
  end: number,
  reference: string,
): { text: string; caret: number } {
  const before = text.slice(0, start);
  const after = text.slice(end);
  const lead = start > 0 && before[before.length - 1] !== "\n" ? "\n" : "";
  const trail = end < text.length && after[0] !== "\n" ? "\n" : "";
  const inserted = `${lead}${reference}${trail}`;
  return { text: before + inserted + after, caret: before.length + inserted.length };
}
