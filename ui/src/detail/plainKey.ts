import { isTextEntryTarget } from "../app/textEntry";

/** A press of `key` alone, outside any field that takes text: the detail's one-key shortcuts. */
export function isPlainPress(e: KeyboardEvent, key: string): boolean {
  if (e.metaKey || e.ctrlKey || e.altKey) return false;
  if (isTextEntryTarget(e.target) || isTextEntryTarget(document.activeElement)) return false;
  return e.key === key;
}
