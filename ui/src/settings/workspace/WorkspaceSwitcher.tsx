// The workspace switcher at the top of the sidebar: the active folder, and a menu of the known
// folders to switch to.

import { useRef, useState, useSyncExternalStore } from "react";
import { switchWorkspace } from "../../db/database";
import {
  getDataSourceConfig,
  onWorkspaceMoveChange,
  workspaceMoveRunning,
  type DataSourceConfig,
} from "../../host/workspace";
import { showFailure } from "../../app/action";
import { useEscape } from "../../app/keys";
import { Icon, LogoMark, useLiveEffect } from "../../kit";
import { usePressOutside } from "../../kit/popover";
import { WORKSPACE_TEXTS as T } from "./texts";
import "./workspace-switcher.css";

/** The last folder name of a path (one trailing "/" ignored). */
export function folderLabel(path: string): string {
  const trimmed = path.endsWith("/") ? path.slice(0, -1) : path;
  return trimmed.slice(trimmed.lastIndexOf("/") + 1);
}

const NO_FOLDER = "Personal · local";

export function WorkspaceSwitcher({ collapsed, onManage }: { collapsed: boolean; onManage: () => void }) {
  const [config, setConfig] = useState<DataSourceConfig | null>(null);
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  // While the workspace moves, no other folder may be switched to.
  const moving = useSyncExternalStore(onWorkspaceMoveChange, workspaceMoveRunning);

  // Read again whenever the menu opens or closes: another page may have changed the folders.
  useLiveEffect((live) => {
    getDataSourceConfig().then(
      (c) => live() && setConfig(c),
      () => {},
    );
  }, [open]);

  usePressOutside(open, [root], () => setOpen(false));
  useEscape(open, () => setOpen(false));

  const active = config?.activePath ?? null;
  const label = active ? folderLabel(active) : NO_FOLDER;
  return (
    <div className="workspace-switcher" ref={root} data-testid="workspace-switcher">
      <button
        type="button"
        className="workspace-switcher__button"
        data-testid="workspace-switcher-button"
        aria-haspopup="menu"
        aria-expanded={open}
        title={collapsed ? `Workspace: ${label}` : undefined}
        onClick={() => setOpen((o) => !o)}
      >
        <LogoMark size={24} />
        {!collapsed && (
          <>
            <span className="workspace-switcher__text">
              <span className="workspace-switcher__name">quenlow</span>
              <span className="workspace-switcher__label">{label}</span>
            </span>
            <Icon name="chevron-down" size={13} className="workspace-switcher__chevron" />
          </>
        )}
      </button>
      {open && (
        <div className="workspace-switcher__menu kit-menu" role="menu">
          {(config?.knownPaths ?? []).map((path) => (
            <button
              key={path}
              type="button"
              role="menuitem"
              className="workspace-switcher__item"
              title={path}
              disabled={moving && path !== active}
              onClick={() => {
                setOpen(false);
                if (path !== active) void switchWorkspace(path).catch((e: unknown) => showFailure(e, T.switchFailed));
              }}
            >
              <span className="workspace-switcher__item-label">{folderLabel(path)}</span>
              {path === active && <span aria-label="Active">●</span>}
            </button>
          ))}
          <div className="workspace-switcher__separator" role="separator" />
          <button
            type="button"
            role="menuitem"
            className="workspace-switcher__item"
            onClick={() => {
              setOpen(false);
              onManage();
            }}
          >
            <Icon name="settings" size={13} />
            <span className="workspace-switcher__item-label">Manage in Settings…</span>
          </button>
        </div>
      )}
    </div>
  );
}
