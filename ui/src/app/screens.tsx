// Screens and overlays that features bring, as the frame places them. Each is a port whose
// absent value is an honest empty state (or nothing, for overlays); the feature fills the port
// with its own component at start-up.

import { useState, type ComponentType } from "react";
import { getDbConnectionString, setOnboardingCompleted } from "../host/workspace";
import { Icon, LogoMark, type IconName, useLiveEffect } from "../kit";
import type { CommandPaletteProps, MemoBrowserProps, MemoDetailProps, SetupGateProps, TagsLinksPageProps } from "./hostedProps";
import { WorkspaceUnavailable } from "./absentScreens";
import { useKeyLayer } from "./keys";
import { definePort, type Port } from "../core/port";

function Placeholder({ icon, title, text, testId }: { icon: IconName; title: string; text: string; testId: string }) {
  return (
    <div className="frame-placeholder" data-testid={testId}>
      <div className="frame-placeholder__tile">
        <Icon name={icon} size={20} />
      </div>
      <h2 className="frame-placeholder__title">{title}</h2>
      <p className="frame-placeholder__text">{text}</p>
    </div>
  );
}

function screen<P>(name: string, absent: ComponentType<P>): Port<ComponentType<P>> {
  return definePort<ComponentType<P>>(name, absent);
}

const Nothing = () => null;

// ---------------------------------------------------------------------------------------------
// Sections

/** A section's empty state while its feature is not in the build. */
function placeholder<P>(icon: IconName, title: string, text: string, testId: string): ComponentType<P> {
  return function SectionPlaceholder(_props: P) {
    return <Placeholder icon={icon} title={title} text={text} testId={testId} />;
  };
}

export const memoBrowser = screen<MemoBrowserProps>(
  "memoBrowser",
  placeholder("memo", "Memos", "The memo list is not part of this build yet.", "section-placeholder-nodes"),
);

export const memoDetail = screen<MemoDetailProps>(
  "memoDetail",
  placeholder("memo", "Memo", "The memo detail is not part of this build yet.", "section-placeholder-detail"),
);

export const draftsPage = screen<object>(
  "draftsPage",
  placeholder(
    "drafts",
    "Drafts",
    "Drafts from your captures will be reviewed here. This page is not part of this build yet.",
    "section-placeholder-drafts",
  ),
);

export const tagsLinksPage = screen<TagsLinksPageProps>(
  "tagsLinksPage",
  placeholder("tagsLinks", "Tags & links", "The Tags & links page is not part of this build yet.", "section-placeholder-library"),
);

export const settingsPage = screen<object>(
  "settingsPage",
  placeholder("settings", "Settings", "Settings are not part of this build yet.", "section-placeholder-settings"),
);

// ---------------------------------------------------------------------------------------------
// Whole-window views

/** The setup steps in gate form. */
export const setupGate = screen<SetupGateProps>("setupGate", function SetupGate({ onFinish }: SetupGateProps) {
  const [hasDatabase, setHasDatabase] = useState<boolean | null>(null);
  useLiveEffect((live) => {
    getDbConnectionString().then(
      (c) => live() && setHasDatabase(c !== null),
      () => live() && setHasDatabase(false),
    );
  }, []);
  const finish = async () => {
    try {
      await setOnboardingCompleted();
    } catch {
      // Finishing goes on: the gate must not trap the user.
    }
    onFinish();
  };
  return (
    <div className="frame-standalone frame-standalone--gate" data-testid="setup-gate">
      <div className="frame-standalone__card">
        <LogoMark size={40} forming />
        <h1 className="frame-standalone__title">Welcome to Quenlow</h1>
        <p className="frame-standalone__text">The setup steps are not part of this build yet.</p>
        {hasDatabase && (
          <button type="button" className="frame-standalone__button" onClick={finish}>
            Skip for now
          </button>
        )}
      </div>
    </div>
  );
});

/** The main window when the workspace database cannot be opened: why it cannot. */
export const workspaceUnavailable = screen<{ openError: string }>("workspaceUnavailable", WorkspaceUnavailable);

/** The capture window's interface. */
export const captureInterface = screen<object>("captureInterface", function CaptureInterface() {
  return (
    <div className="capture-notice" data-testid="capture-interface">
      <p className="capture-notice__text">Capturing is not part of this build yet.</p>
    </div>
  );
});

// ---------------------------------------------------------------------------------------------
// Overlays (each shows only when it has something to show)

export const commandPalette = screen<CommandPaletteProps>("commandPalette", function CommandPalette({ onClose }) {
  useKeyLayer("overlay", true, (e) => {
    if (e.key !== "Escape") return false;
    onClose();
    return true;
  });
  return (
    <div className="frame-palette" data-testid="command-palette" onPointerDown={(e) => e.target === e.currentTarget && onClose()}>
      <div className="frame-palette__panel" role="dialog" aria-label="Command palette">
        <Icon name="search" size={16} />
        <span className="frame-palette__text">The command palette is not part of this build yet.</span>
        <kbd className="frame-palette__hint">esc</kbd>
      </div>
    </div>
  );
});

export const vaultDialogs = screen<object>("vaultDialogs", Nothing);
export const exportDialog = screen<object>("exportDialog", Nothing);
export const folderImportDialog = screen<object>("folderImportDialog", Nothing);
export const markdownImportDialog = screen<object>("markdownImportDialog", Nothing);
export const setupDialog = screen<object>("setupDialog", Nothing);
export const updateBanner = screen<object>("updateBanner", Nothing);
/** The recorder of the global capture shortcut (the settings feature's), as the setup steps show it. */
export const globalShortcutRecorder = screen<{ onChange?: (accelerator: string | null) => void }>("globalShortcutRecorder", Nothing);

/** What the AI providers section tells the setup steps about itself. */
export interface AiReadiness {
  classifier: boolean;
  embedder: boolean;
}

/** The AI providers section without its header (or its "not available" body), as the setup
 *  steps embed it; the settings feature fills it. */
export const setupAiProviders = screen<{ onReadiness?: (ready: AiReadiness) => void }>("setupAiProviders", Nothing);

/** The workspace switcher at the top of the sidebar. */
export const workspaceSwitcher = screen<{ collapsed: boolean; onManage: () => void }>("workspaceSwitcher", Nothing);

// ---------------------------------------------------------------------------------------------
// Sections of the settings page, by key, in the page's order. Each feature fills its own
// section's port; an unfilled one holds null, and the settings page shows its "not available
// yet" section in its place.

export const SETTINGS_SECTION_KEYS = [
  "setup",
  "database",
  "ai",
  "shortcut",
  "startup",
  "notifications",
  "vault",
  "mcp",
  "updates",
] as const;

export type SettingsSectionKey = (typeof SETTINGS_SECTION_KEYS)[number];

/** The "AI providers" section without its header, as the setup steps embed it (null: absent). */
export const aiProvidersBody = definePort<ComponentType<{ onReadiness?: (ready: AiReadiness) => void }> | null>(
  "aiProvidersBody",
  null,
);

export const settingsSections: Readonly<Record<SettingsSectionKey, Port<ComponentType<object> | null>>> =
  Object.fromEntries(
    SETTINGS_SECTION_KEYS.map((key) => [key, definePort<ComponentType<object> | null>(`settingsSection:${key}`, null)]),
  ) as Record<SettingsSectionKey, Port<ComponentType<object> | null>>;
