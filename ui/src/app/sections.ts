// The main window's sections, in sidebar order, and the Settings page's sections, in the page's
// order. Each list is the one place its keys are written; the key types are read off it.

import type { IconName } from "../kit/icons";

export const SECTIONS = [
  { id: "nodes", label: "Memos", icon: "memo" },
  { id: "drafts", label: "Drafts", icon: "drafts" },
  { id: "library", label: "Tags & links", icon: "tagsLinks" },
  { id: "settings", label: "Settings", icon: "settings" },
] as const satisfies readonly { id: string; label: string; icon: IconName }[];

export type SectionId = (typeof SECTIONS)[number]["id"];

/** Each with its section button's label and the eyebrow of its header. */
export const SETTINGS_SECTIONS = [
  { key: "setup", label: "Setup", eyebrow: "00 · Getting started" },
  { key: "database", label: "Workspace", eyebrow: "01 · Workspace" },
  { key: "ai", label: "AI providers", eyebrow: "02 · Intelligence" },
  { key: "shortcut", label: "Shortcut", eyebrow: "03 · Input" },
  { key: "startup", label: "Startup", eyebrow: "04 · Startup" },
  { key: "notifications", label: "Notifications", eyebrow: "05 · Notifications" },
  { key: "vault", label: "Vault", eyebrow: "06 · Privacy" },
  { key: "mcp", label: "External control", eyebrow: "07 · Integrations" },
  { key: "updates", label: "Updates", eyebrow: "09 · Updates" },
] as const satisfies readonly { key: string; label: string; eyebrow: string }[];

export type SettingsSectionInfo = (typeof SETTINGS_SECTIONS)[number];
export type SettingsKey = SettingsSectionInfo["key"];

export const SETTINGS_SECTION_KEYS: readonly SettingsKey[] = SETTINGS_SECTIONS.map((s) => s.key);

/** Updates show only where the host updates itself; every other section always shows. */
export function shownSections(updaterEnabled: boolean): SettingsSectionInfo[] {
  return SETTINGS_SECTIONS.filter((s) => s.key !== "updates" || updaterEnabled);
}

export const sectionElementId = (key: SettingsKey) => `settings-${key}`;

export function eyebrowOf(key: SettingsKey): string {
  return SETTINGS_SECTIONS.find((s) => s.key === key)!.eyebrow;
}
