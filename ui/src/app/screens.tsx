// Screens and overlays that features bring, as the frame places them. Each is a port that
// renders nothing until its feature fills it with its own component at start-up: every one of
// these features is in the build.

import type { ComponentType } from "react";
import type { CommandPaletteProps, MemoBrowserProps, MemoDetailProps, SetupGateProps, TagsLinksPageProps } from "./hostedProps";
import { definePort, type Port } from "../core/port";
import { SETTINGS_SECTION_KEYS, type SettingsKey } from "./sections";

const Nothing = () => null;

function screen<P>(name: string): Port<ComponentType<P>> {
  return definePort<ComponentType<P>>(name, Nothing);
}

// ---------------------------------------------------------------------------------------------
// Sections

export const memoBrowser = screen<MemoBrowserProps>("memoBrowser");
export const memoDetail = screen<MemoDetailProps>("memoDetail");
export const draftsPage = screen<object>("draftsPage");
export const tagsLinksPage = screen<TagsLinksPageProps>("tagsLinksPage");
export const settingsPage = screen<object>("settingsPage");

// ---------------------------------------------------------------------------------------------
// Whole-window views

/** The setup steps in gate form. */
export const setupGate = screen<SetupGateProps>("setupGate");
/** The main window when the workspace database cannot be opened: why it cannot. */
export const workspaceUnavailable = screen<{ openError: string }>("workspaceUnavailable");
/** The capture window's interface. */
export const captureInterface = screen<object>("captureInterface");

// ---------------------------------------------------------------------------------------------
// Overlays (each shows only when it has something to show)

export const commandPalette = screen<CommandPaletteProps>("commandPalette");
export const vaultDialogs = screen<object>("vaultDialogs");
export const exportDialog = screen<object>("exportDialog");
export const folderImportDialog = screen<object>("folderImportDialog");
export const markdownImportDialog = screen<object>("markdownImportDialog");
export const setupDialog = screen<object>("setupDialog");
export const updateBanner = screen<object>("updateBanner");
/** The recorder of the global capture shortcut (the settings feature's), as the setup steps show it. */
export const globalShortcutRecorder = screen<{ onChange?: (accelerator: string | null) => void }>("globalShortcutRecorder");

/** What the AI providers section tells the setup steps about itself. */
export interface AiReadiness {
  classifier: boolean;
  embedder: boolean;
}

/** The AI providers section without its header (or its "not available" body), as the setup
 *  steps embed it; the settings feature fills it. */
export const setupAiProviders = screen<{ onReadiness?: (ready: AiReadiness) => void }>("setupAiProviders");

/** The workspace switcher at the top of the sidebar. */
export const workspaceSwitcher = screen<{ collapsed: boolean; onManage: () => void }>("workspaceSwitcher");

// ---------------------------------------------------------------------------------------------
// Sections of the settings page, by key (app/sections.ts has them in the page's order). Each
// feature fills its own section's port; an unfilled one holds null, and the settings page shows
// its "not available yet" section in its place.

/** The "AI providers" section without its header, as the setup steps embed it (null: absent). */
export const aiProvidersBody = definePort<ComponentType<{ onReadiness?: (ready: AiReadiness) => void }> | null>(
  "aiProvidersBody",
  null,
);

export const settingsSections: Readonly<Record<SettingsKey, Port<ComponentType<object> | null>>> =
  Object.fromEntries(
    SETTINGS_SECTION_KEYS.map((key) => [key, definePort<ComponentType<object> | null>(`settingsSection:${key}`, null)]),
  ) as Record<SettingsKey, Port<ComponentType<object> | null>>;
