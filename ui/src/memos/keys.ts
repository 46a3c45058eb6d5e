// Keyboard rules of the memo list: moving the highlight and when window keys apply.

export { isTextEntryTarget } from "../app/textEntry";

export interface NavKeys {
  down: string;
  up: string;
}

export interface NavPress {
  key: string;
  altKey: boolean;
  metaKey: boolean;
  ctrlKey: boolean;
}

export type NavResult = { kind: "move"; index: number } | { kind: "open"; index: number } | { kind: "clear" } | null;

/**
 * What a key does to the list's highlight (`highlight` is an index or null); null when the
 * key means nothing here. Letters compare in lower case, so "J" moves like "j".
 */
export function listNavigation(press: NavPress, count: number, highlight: number | null, keys: NavKeys): NavResult {
  if (press.key === "Escape") return highlight !== null ? { kind: "clear" } : null;
  if (count === 0 || press.altKey) return null;
  const key = press.key.length === 1 ? press.key.toLowerCase() : press.key;
  const down = key === "ArrowDown" || key === keys.down.toLowerCase();
  const up = key === "ArrowUp" || key === keys.up.toLowerCase();
  const jump = press.metaKey || press.ctrlKey;
  if (down) {
    if (jump) return { kind: "move", index: count - 1 };
    return { kind: "move", index: highlight === null ? 0 : Math.min(highlight + 1, count - 1) };
  }
  if (up) {
    if (jump) return { kind: "move", index: 0 };
    return { kind: "move", index: highlight === null ? 0 : Math.max(highlight - 1, 0) };
  }
  if (key === "Enter" && highlight !== null && highlight < count && !jump) return { kind: "open", index: highlight };
  return null;
}
