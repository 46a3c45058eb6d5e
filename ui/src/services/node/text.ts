// Text rules shared by the memo writes and every search of the interface.

export const MAX_SEARCH_TERMS = 30;
export const MAX_SEARCH_TERM_LENGTH = 100;

/** Trimmed, cut to 100 characters, empty and case-insensitive repeats dropped, at most 30. */
export function normalizeSearchTerms(terms?: readonly unknown[] | null): string[] {
  if (!terms) return [];
  const kept: string[] = [];
  const seen = new Set<string>();
  for (const term of terms) {
    if (kept.length >= MAX_SEARCH_TERMS) break;
    if (typeof term !== "string") continue;
    const cut = term.trim().slice(0, MAX_SEARCH_TERM_LENGTH);
    if (!cut) continue;
    const key = cut.toLowerCase();
    if (seen.has(key)) continue;
    seen.add(key);
    kept.push(cut);
  }
  return kept;
}

export function trimOrNull(text?: string | null): string | null {
  if (typeof text !== "string") return null;
  const trimmed = text.trim();
  return trimmed ? trimmed : null;
}

// Only runs of non-ASCII characters can decompose; the two ASCII marks ("^" and "`") go by
// hand. The same answer as decomposing the whole text, several times faster on long notes.
// eslint-disable-next-line no-control-regex -- the range is all of ASCII, NUL included
const NON_ASCII_RUN = /[^\x00-\x7f]+/g;
const DIACRITICS = /\p{Diacritic}/gu;
const ASCII_MARKS = /[\^`]/g;

/** The form in which every search of the interface compares texts: no diacritics, lower case. */
export function normalizeForSearch(text: string): string {
  return text
    .replace(NON_ASCII_RUN, (run) => run.normalize("NFD").replace(DIACRITICS, ""))
    .replace(ASCII_MARKS, "")
    .toLowerCase();
}
