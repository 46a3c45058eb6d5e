import { useEffect, useState } from "react";
import { usePort } from "../core/port";
import { Icon } from "../kit/Icon";
import { relativeTime } from "../kit/relativeTime";
import { useVaultStatus, vault as vaultPort, type QueueSummary } from "../app/ports";
import type { LastCapture } from "../app/frameState";
import { workspaceSwitcher } from "../app/screens";
import { SECTIONS, type SectionId } from "../app/sections";
import { shortMemoName } from "./sidebarFigures";
import { TEXTS } from "./texts";

/** Height of a section button plus the gap below it: the indicator moves by this much. */
const NAV_STEP = 34;

export interface SidebarProps {
  collapsed: boolean;
  section: SectionId;
  onSection: (section: SectionId) => void;
  memoCount: number;
  queue: QueueSummary;
  lastCapture: LastCapture | null;
  selectionSlotRef: (el: HTMLElement | null) => void;
}

/** The current time, moving on once a minute, so relative times stay true. */
function useMinuteClock(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 60_000);
    return () => clearInterval(timer);
  }, []);
  return now;
}

export function Sidebar({ collapsed, section, onSection, memoCount, queue, lastCapture, selectionSlotRef }: SidebarProps) {
  const WorkspaceSwitcher = usePort(workspaceSwitcher);
  const vault = useVaultStatus();
  const activeIndex = Math.max(
    0,
    SECTIONS.findIndex((s) => s.id === section),
  );
  return (
    <aside className="app__sidebar" aria-label="Sidebar">
      <div className="app__switcher">
        <WorkspaceSwitcher collapsed={collapsed} onManage={() => onSection("settings")} />
      </div>

      <nav className="app__nav" aria-label={TEXTS.sectionsNav}>
        <span
          className="app__nav-indicator"
          aria-hidden="true"
          style={{ transform: `translateY(${activeIndex * NAV_STEP}px)` }}
        />
        {SECTIONS.map((s) => {
          const active = s.id === section;
          const showRing = s.id === "drafts" && queue.running;
          const badge = s.id === "drafts" && queue.count > 0 ? queue.count : null;
          const count = s.id === "nodes" && memoCount > 0 ? memoCount : null;
          return (
            <button
              key={s.id}
              type="button"
              className={active ? "app__nav-item app__nav-item--active" : "app__nav-item"}
              aria-current={active ? "page" : undefined}
              title={collapsed ? s.label : undefined}
              data-testid={`nav-${s.id}`}
              onClick={() => onSection(s.id)}
            >
              <span className="app__nav-icon">
                {showRing ? (
                  <span className="app__nav-ring is-spinning" aria-hidden="true" />
                ) : (
                  <Icon name={s.icon} size={16} />
                )}
                {collapsed && badge !== null && (
                  <span className="app__nav-badge app__nav-badge--corner" data-testid={`nav-${s.id}-badge`}>
                    {badge}
                  </span>
                )}
              </span>
              <span className="app__nav-label">{s.label}</span>
              {!collapsed && count !== null && (
                <span className="app__nav-count" data-testid={`nav-${s.id}-count`}>
                  {count}
                </span>
              )}
              {!collapsed && badge !== null && (
                <span className="app__nav-badge" data-testid={`nav-${s.id}-badge`}>
                  {badge}
                </span>
              )}
            </button>
          );
        })}
      </nav>

      {!collapsed && <div className="app__selection-slot" ref={selectionSlotRef} />}
      <div className="app__spacer" />

      {vault.unlocked &&
        (collapsed ? (
          <button
            type="button"
            className="app__vault-lock app__vault-lock--icon"
            title={TEXTS.lockCollapsedTitle}
            aria-label={TEXTS.lockCollapsedTitle}
            onClick={() => void vaultPort.get().session.lock()}
          >
            <Icon name="lock" size={15} />
          </button>
        ) : (
          <div className="app__vault" data-testid="vault-status">
            <span className="app__vault-dot" aria-hidden="true" />
            <div className="app__vault-text">
              <span className="app__vault-title">{TEXTS.vaultUnlocked}</span>
              <span className="app__vault-hint">{TEXTS.hiddenVisible}</span>
            </div>
            <button type="button" className="app__vault-lock" title={TEXTS.lockTitle} onClick={() => void vaultPort.get().session.lock()}>
              {TEXTS.lock}
            </button>
          </div>
        ))}

      {!collapsed && <LastCaptureCard lastCapture={lastCapture} />}
    </aside>
  );
}

function LastCaptureCard({ lastCapture }: { lastCapture: LastCapture | null }) {
  const now = useMinuteClock();
  return (
    <div className="app__last-capture" data-testid="last-capture">
      <div className="app__last-capture-label">{TEXTS.lastCapture}</div>
      <div className="app__last-capture-value">
        {lastCapture
          ? `${relativeTime(lastCapture.createdAt, Math.max(now, Date.now()))} · ${shortMemoName(lastCapture.name)}`
          : TEXTS.noneYet}
      </div>
    </div>
  );
}
