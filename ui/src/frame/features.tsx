// The frame's own small views: the workspace badge at the top of the sidebar and the window
// shown when the workspace cannot be opened. Other features' screens are ports (app/screens.tsx).

import { useEffect, useState } from "react";
import { getDataSourceConfig } from "../host/workspace";
import { Icon, LogoMark } from "../kit";
import "./features.css";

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
    getDataSourceConfig().then(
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
