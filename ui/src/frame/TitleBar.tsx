import { Icon } from "../kit/Icon";
import { setUiPref } from "../kit/uiPrefs";
import { TEXTS } from "./texts";

// The window manager draws the window's own title bar above this band (with its title and its
// buttons, and dragging it moves the window), so the band only holds the sidebar toggle.
export function TitleBar({ collapsed }: { collapsed: boolean }) {
  return (
    <header className="app__titlebar">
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
    </header>
  );
}
