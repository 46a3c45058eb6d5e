// Accelerator texts: the modifiers of a key press in a fixed order, then the key's name,
// joined by "+" ("CommandOrControl+Shift+K"). "CommandOrControl" is the Command key on a Mac
// and the Control key elsewhere.

export interface KeyPress {
  code: string;
  metaKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

export function isMacPlatform(): boolean {
  if (typeof navigator === "undefined") return false;
  return /Mac|iPhone|iPad/i.test(navigator.platform || navigator.userAgent);
}

const NAMED_CODES: Record<string, string> = {
  Space: "Space",
  Enter: "Enter",
  Tab: "Tab",
  Backspace: "Backspace",
  Delete: "Delete",
  ArrowUp: "Up",
  ArrowDown: "Down",
  ArrowLeft: "Left",
  ArrowRight: "Right",
  BracketLeft: "[",
  BracketRight: "]",
  Backquote: "`",
  Minus: "-",
  Equal: "=",
  Semicolon: ";",
  Quote: "'",
  Comma: ",",
  Period: ".",
  Slash: "/",
  Backslash: "\\",
};

/** The name of the physical key, or null for keys without one (modifiers among them). */
export function keyName(code: string): string | null {
  let m = /^Key([A-Z])$/.exec(code);
  if (m) return m[1];
  m = /^Digit([0-9])$/.exec(code);
  if (m) return m[1];
  if (/^F([1-9]|1[0-9]|2[0-4])$/.test(code)) return code;
  return NAMED_CODES[code] ?? null;
}

/** The accelerator of a key press; null without a named key or without a modifier. */
export function acceleratorOf(press: KeyPress, mac: boolean = isMacPlatform()): string | null {
  const key = keyName(press.code);
  if (key === null) return null;
  const parts: string[] = [];
  if (mac) {
    if (press.metaKey) parts.push("CommandOrControl");
    else if (press.ctrlKey) parts.push("Control");
  } else if (press.ctrlKey) {
    parts.push("CommandOrControl");
  }
  if (press.altKey) parts.push("Alt");
  if (press.shiftKey) parts.push("Shift");
  if (parts.length === 0) return null;
  parts.push(key);
  return parts.join("+");
}

export function matchesShortcut(press: KeyPress, accelerator: string, mac: boolean = isMacPlatform()): boolean {
  return acceleratorOf(press, mac) === accelerator;
}

const MAC_TOKENS: Record<string, string> = {
  CommandOrControl: "⌘",
  Command: "⌘",
  Cmd: "⌘",
  Super: "⌘",
  Control: "⌃",
  Ctrl: "⌃",
  Alt: "⌥",
  Option: "⌥",
  Shift: "⇧",
  Enter: "⏎",
};

const OTHER_TOKENS: Record<string, string> = {
  CommandOrControl: "Ctrl",
  Command: "Super",
  Cmd: "Super",
  Control: "Ctrl",
  Ctrl: "Ctrl",
  Option: "Alt",
  Enter: "⏎",
};

/** The parts of an accelerator as shown to the user, one per key cap. */
export function displayTokens(accelerator: string, mac: boolean = isMacPlatform()): string[] {
  const table = mac ? MAC_TOKENS : OTHER_TOKENS;
  return accelerator
    .split("+")
    .filter((part) => part !== "")
    .map((part) => table[part] ?? part);
}

/** Whether two accelerators press the same keys here ("Control+K" and "CommandOrControl+K" do
 *  off a Mac). */
export function sameKeys(a: string, b: string, mac: boolean = isMacPlatform()): boolean {
  return displayTokens(a, mac).join("+") === displayTokens(b, mac).join("+");
}
