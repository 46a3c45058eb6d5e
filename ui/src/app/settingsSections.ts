// The sections of the Settings page, in order, and which of them show.

import type { SettingsSectionKey } from "./screens";

export type SettingsKey = SettingsSectionKey;

export interface SettingsSectionInfo {
  key: SettingsKey;
  /** The section button's label. */
  label: string;
  /** The eyebrow of the section's header. */
  eyebrow: string;
}

export const SETTINGS_SECTIONS: readonly SettingsSectionInfo[] = [
  { key: "setup", label: "Setup", eyebrow: "00 · Getting started" },
  { key: "database", label: "Workspace", eyebrow: "01 · Workspace" },
  { key: "ai", label: "AI providers", eyebrow: "02 · Intelligence" },
  { key: "shortcut", label: "Shortcut", eyebrow: "03 · Input" },
  { key: "startup", label: "Startup", eyebrow: "04 · Startup" },
  { key: "notifications", label: "Notifications", eyebrow: "05 · Notifications" },
  { key: "vault", label: "Vault", eyebrow: "06 · Privacy" },
  { key: "mcp", label: "External control", eyebrow: "07 · Integrations" },
  { key: "updates", label: "Updates", eyebrow: "09 · Updates" },
];

/** Updates show only where the host updates itself; every other section always shows. */
export function shownSections(updaterEnabled: boolean): SettingsSectionInfo[] {
  return SETTINGS_SECTIONS.filter((s) => s.key !== "updates" || updaterEnabled);
}

export const sectionElementId = (key: SettingsKey) => `settings-${key}`;

export function eyebrowOf(key: SettingsKey): string {
  return SETTINGS_SECTIONS.find((s) => s.key === key)!.eyebrow;
}
