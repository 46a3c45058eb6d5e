// Rules of the settings number field, kept apart from the view so they can be tested alone.

export interface NumberBounds {
  min?: number;
  max?: number;
}

const INTEGER = /^[+-]?\d+$/;

/** The integer a typed text reads as, or null. */
export function readInteger(text: string): number | null {
  const t = text.trim();
  if (!INTEGER.test(t)) return null;
  const n = Number(t);
  return Number.isSafeInteger(n) ? n : null;
}

export function clampNumber(value: number, { min, max }: NumberBounds): number {
  let v = value;
  if (max !== undefined && v > max) v = max;
  if (min !== undefined && v < min) v = min;
  return v;
}

/** While typing: the value to take at once, capped at the maximum only (a short number on its
 *  way to a valid one must not jump up to the minimum), or null to leave the value alone. */
export function valueWhileTyping(text: string, { max }: NumberBounds): number | null {
  const n = readInteger(text);
  if (n === null) return null;
  return max !== undefined && n > max ? max : n;
}

/** On leaving the field: the value to show and keep. A text that is no integer restores the
 *  current value; otherwise the typed value within the bounds. */
export function valueOnCommit(text: string, current: number, bounds: NumberBounds): number {
  const n = readInteger(text);
  if (n === null) return current;
  return clampNumber(n, bounds);
}
