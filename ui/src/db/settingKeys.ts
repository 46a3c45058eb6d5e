// Every key of the `app_setting` table, what its absence means, and which feature reads and
// writes it. A key is only ever touched by its owner; values are always text.

export interface SettingKeyInfo {
  /** The text the owner reads when the row is absent; null when absence means "none". */
  defaultValue: string | null;
  /** For switches: whether only "true" turns it on ("onlyTrue") or only "false" turns it off ("unlessFalse"). */
  flag?: "onlyTrue" | "unlessFalse";
  owner: string;
  meaning: string;
}

export const SETTING_KEYS = {
  defaultsSeeded: {
    defaultValue: null,
    flag: "onlyTrue",
    owner: "services/seed.service",
    meaning: '"true" once the default vocabulary was inserted',
  },
  sidebarCollapsed: { defaultValue: "false", flag: "onlyTrue", owner: "interface kit (sidebar)", meaning: "sidebar collapsed" },
  detailAsideCollapsed: {
    defaultValue: "false",
    flag: "onlyTrue",
    owner: "interface kit (shown by the memo detail)",
    meaning: "memo detail's side column collapsed",
  },
  globalShortcut: { defaultValue: null, owner: "shortcuts", meaning: "accelerator of the global capture shortcut; none when absent" },
  commandBarShortcut: { defaultValue: "CommandOrControl+K", owner: "shortcuts", meaning: "accelerator of the command palette" },
  listNavDownKey: { defaultValue: "j", owner: "shortcuts", meaning: "one lower-case key moving down a list" },
  listNavUpKey: { defaultValue: "k", owner: "shortcuts", meaning: "one lower-case key moving up a list" },
  openMainWindowOnLaunch: {
    defaultValue: "true",
    flag: "unlessFalse",
    owner: "settings/general",
    meaning: "show the main window at launch",
  },
  notifyOnDraftReady: {
    defaultValue: "true",
    flag: "unlessFalse",
    owner: "ai settings (notifications)",
    meaning: "notify when a draft is ready",
  },
  mcpEnabled: { defaultValue: "false", flag: "onlyTrue", owner: "mcp settings", meaning: "run the local MCP server" },
  mcpPort: { defaultValue: "7711", owner: "mcp settings", meaning: "decimal port of the local MCP server" },
  mcpDirectWrite: { defaultValue: "false", flag: "onlyTrue", owner: "mcp settings", meaning: "MCP tools write without a draft" },
  vaultAutoLockMinutes: { defaultValue: "15", owner: "vault", meaning: "decimal minutes of idle before the vault locks, 1 to 1440" },
  appleNotesExportMap: {
    defaultValue: "{}",
    owner: "export (Apple Notes)",
    meaning: "JSON object from memo id to Apple Notes note id; anything else reads as the empty map",
  },
} as const satisfies Record<string, SettingKeyInfo>;

export type SettingKey = keyof typeof SETTING_KEYS;

/** Whether a switch setting is on, given its stored text (or null when absent). */
export function settingIsOn(key: SettingKey, stored: string | null): boolean {
  const info: SettingKeyInfo = SETTING_KEYS[key];
  if (info.flag === "unlessFalse") return stored !== "false";
  return stored === "true";
}

/** The stored text, or the key's default when absent. */
export function settingOrDefault(key: SettingKey, stored: string | null): string | null {
  return stored ?? SETTING_KEYS[key].defaultValue;
}
