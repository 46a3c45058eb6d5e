// Screens and overlays of other features, as the frame places them. Until a feature is in
// the build, its slot shows an honest empty state (or nothing, for overlays); the feature
// then re-exports its own component under the same name.

import { useEffect, useState } from "react";
import { invoke } from "../ipc";
import { Icon, LogoMark, type IconName } from "../kit";
import type { TagsLinksPageProps } from "./hostedProps";
import "./features.css";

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

// ---------------------------------------------------------------------------------------------
// Sections

export { MemoBrowser } from "../memos";

export { MemoDetail } from "../detail";

export function DraftsPage() {
  return (
    <Placeholder
      icon="drafts"
      title="Drafts"
      text="Drafts from your captures will be reviewed here. This page is not part of this build yet."
      testId="section-placeholder-drafts"
    />
  );
}

export function TagsLinksPage(_props: TagsLinksPageProps) {
  return (
    <Placeholder
      icon="tagsLinks"
      title="Tags & links"
      text="The Tags & links page is not part of this build yet."
      testId="section-placeholder-library"
    />
  );
}

export { SettingsPage } from "../settings/SettingsPage";

// ---------------------------------------------------------------------------------------------
// Sidebar

function folderName(path: string): string {
  const parts = path.split("/").filter(Boolean);
  return parts[parts.length - 1] ?? path;
}

/** Top of the sidebar: the active workspace. */
export function WorkspaceSwitcher({ collapsed }: { collapsed: boolean }) {
  const [folder, setFolder] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    invoke<{ activePath: string | null }>("get_data_source_config").then(
      (config) => live && setFolder(config.activePath),
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);
  return (
    <div className="workspace-badge" title={folder ?? undefined} data-testid="workspace-badge">
      <LogoMark size={22} />
      {!collapsed && (
        <div className="workspace-badge__text">
          <span className="workspace-badge__eyebrow">Workspace</span>
          <span className="workspace-badge__name">{folder ? folderName(folder) : "\u00a0"}</span>
        </div>
      )}
    </div>
  );
}

// ---------------------------------------------------------------------------------------------
// Whole-window views

/** The main window when the workspace database cannot be opened. */
export function WorkspaceUnavailable({ openError }: { openError: string }) {
  return (
    <div className="frame-standalone" data-testid="workspace-unavailable">
      <div className="frame-standalone__card">
        <div className="frame-standalone__tile frame-standalone__tile--bad">
          <Icon name="alert" size={20} />
        </div>
        <h1 className="frame-standalone__title">Workspace unavailable</h1>
        <p className="frame-standalone__text">Quenlow can't open your workspace database.</p>
        <p className="frame-standalone__error">{openError}</p>
      </div>
    </div>
  );
}

export { SetupGate, SetupDialog } from "../setup/SetupForms";

/** The capture window's interface. */
export function CaptureInterface() {
  return (
    <div className="capture-notice" data-testid="capture-interface">
      <p className="capture-notice__text">Capturing is not part of this build yet.</p>
    </div>
  );
}

// ---------------------------------------------------------------------------------------------
// Overlays (each shows only when it has something to show)

export { CommandPalette } from "../palette/CommandPalette";

export function VaultDialogs() {
  return null;
}

export function ExportDialog() {
  return null;
}

export function FolderImportDialog() {
  return null;
}

export function MarkdownImportDialog() {
  return null;
}

export function UpdateBanner() {
  return null;
}
