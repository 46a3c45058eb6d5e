// When a field's edit becomes a save: the rules shared by the detail's small editors.

/** The name to save when the name field is left, or null to put the stored name back. */
export function nameToSave(text: string, stored: string): string | null {
  const trimmed = text.trim();
  return trimmed && trimmed !== stored ? trimmed : null;
}

/** The web address to save when its field is left (null: none), or undefined for no change. */
export function urlToSave(text: string, stored: string | null): string | null | undefined {
  const trimmed = text.trim();
  const next = trimmed ? trimmed : null;
  return next === stored ? undefined : next;
}

/** The terms with the trimmed entry added, or null when it is empty or present in any case. */
export function termsWith(terms: readonly string[], entry: string): string[] | null {
  const term = entry.trim();
  if (!term || terms.some((t) => t.toLowerCase() === term.toLowerCase())) return null;
  return [...terms, term];
}
