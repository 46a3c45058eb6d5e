import type { MouseEvent } from "react";
import { Icon } from "../kit/Icon";
import { setUiPref } from "../kit/uiPrefs";
import { TEXTS } from "./texts";
import { startWindowDrag } from "./windowControl";

export function TitleBar({ collapsed }: { collapsed: boolean }) {
  const onMouseDown = (e: MouseEvent<HTMLElement>) => {
    if (e.button !== 0 || (e.target as Element).closest("button")) return;
    startWindowDrag("main");
  };
  return (
    <header className="app__titlebar" onMouseDown={onMouseDown}>
      <button
        type="button"
        className="app__sidebar-toggle"
        title={collapsed ? TEXTS.expandSidebar : TEXTS.collapseSidebar}
        aria-label={collapsed ? TEXTS.expandSidebar : TEXTS.collapseSidebar}
        aria-pressed={collapsed}
        onClick={() => setUiPref("sidebarCollapsed", !collapsed)}
      >
        <Icon name="panel-left" size={15} />
      </button>
      <span className="app__title">{TEXTS.appTitle}</span>
    </header>
  );
}
