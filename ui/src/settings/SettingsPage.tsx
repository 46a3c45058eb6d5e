// The Settings section of the main window: one scrolling page of sections with a row of
// section buttons that scroll to them and mark the one in view, and a footer.

import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore, type ComponentType } from "react";
import { getDataSourceConfig } from "../host/workspace";
import { appVersion, revealItemInDir, updaterEnabled as readUpdaterEnabled } from "../host/shell";
import { Icon, useReadOnce } from "../kit";
import { showFailure } from "../app/action";
import { settingsSections } from "../app/screens";
import { SCROLL_GAP_PX, activeSectionAt, scrollTargetFor } from "./scrollSpy";
import { SETTINGS_SECTION_KEYS, sectionElementId, shownSections, type SettingsKey } from "../app/sections";
import { SETTINGS_SLOTS } from "./slots";
import { SETTINGS_TEXTS as T } from "./texts";
import "./settings.css";

function subscribeSections(listener: () => void): () => void {
  const stops = SETTINGS_SECTION_KEYS.map((key) => settingsSections[key].subscribe(listener));
  return () => stops.forEach((stop) => stop());
}

let viewsShown: Record<SettingsKey, ComponentType> | null = null;

/** Each section's view: its feature's, or the "not available yet" section while it is absent;
 *  the same object until a port changes, as the external store's snapshot must be. */
function sectionViewsNow(): Record<SettingsKey, ComponentType> {
  const views = {} as Record<SettingsKey, ComponentType>;
  for (const key of SETTINGS_SECTION_KEYS) views[key] = settingsSections[key].get() ?? SETTINGS_SLOTS[key];
  if (viewsShown && SETTINGS_SECTION_KEYS.every((key) => viewsShown![key] === views[key])) return viewsShown;
  viewsShown = views;
  return views;
}

function useSectionViews(): Record<SettingsKey, ComponentType> {
  return useSyncExternalStore(subscribeSections, sectionViewsNow, sectionViewsNow);
}

/** After a section button, the spy waits until the smooth scroll has come to rest. */
const SCROLL_SETTLE_MS = 140;

export function SettingsPage() {
  const updaterEnabled = useReadOnce(readUpdaterEnabled) === true;
  const version = useReadOnce(appVersion);
  const folder = useReadOnce(() => getDataSourceConfig().then((c) => c.activePath ?? undefined));
  const sectionViews = useSectionViews();
  const sections = useMemo(() => shownSections(updaterEnabled), [updaterEnabled]);
  const [activeKey, setActiveKey] = useState<SettingsKey>(sections[0].key);
  const bodyRef = useRef<HTMLDivElement>(null);
  const held = useRef<{ timer: ReturnType<typeof setTimeout> | null } | null>(null);

  const topsOf = useCallback(() => {
    const body = bodyRef.current;
    if (!body) return [];
    const bodyTop = body.getBoundingClientRect().top;
    return sections.flatMap((s) => {
      const el = document.getElementById(sectionElementId(s.key));
      return el ? [{ key: s.key, top: el.getBoundingClientRect().top - bodyTop + body.scrollTop }] : [];
    });
  }, [sections]);

  const spy = useCallback(() => {
    const body = bodyRef.current;
    if (!body || held.current) return;
    const key = activeSectionAt(topsOf(), body.scrollTop);
    if (key) setActiveKey(key);
  }, [topsOf]);

  // At start, and when the Updates section comes or goes.
  useEffect(spy, [spy]);

  const release = () => {
    if (held.current?.timer) clearTimeout(held.current.timer);
    held.current = null;
  };
  // Once the smooth scroll has come to rest, the spy marks what is in view.
  const settle = () => {
    release();
    spy();
  };

  const onScroll = () => {
    if (held.current) {
      if (held.current.timer) clearTimeout(held.current.timer);
      held.current.timer = setTimeout(settle, SCROLL_SETTLE_MS);
      return;
    }
    spy();
  };

  const goTo = (key: SettingsKey) => {
    const body = bodyRef.current;
    const top = topsOf().find((s) => s.key === key)?.top;
    setActiveKey(key);
    if (!body || top === undefined) return;
    release();
    held.current = { timer: setTimeout(settle, SCROLL_SETTLE_MS * 4) };
    body.scrollTo({ top: scrollTargetFor(top), behavior: "smooth" });
  };

  useEffect(() => release, []);

  // Room below the footer, so that every section, the last one too, can scroll up to the top.
  const [tail, setTail] = useState(0);
  useEffect(() => {
    const body = bodyRef.current;
    if (!body || typeof ResizeObserver === "undefined") return;
    const measure = () => {
      const last = sections[sections.length - 1];
      const el = document.getElementById(sectionElementId(last.key));
      const spacer = body.querySelector<HTMLElement>(".settings__tail");
      if (!el || !spacer) return;
      const contentEnd = spacer.getBoundingClientRect().top - body.getBoundingClientRect().top + body.scrollTop;
      const lastTop = el.getBoundingClientRect().top - body.getBoundingClientRect().top + body.scrollTop;
      setTail(Math.max(0, Math.ceil(body.clientHeight - (contentEnd - lastTop) - SCROLL_GAP_PX)));
    };
    const observer = new ResizeObserver(measure);
    observer.observe(body);
    for (const child of Array.from(body.children)) observer.observe(child);
    return () => observer.disconnect();
  }, [sections]);

  return (
    <div className="settings" data-testid="settings-page">
      <header className="settings__header">
        <h1 className="kit-page-title">{T.title}</h1>
        <nav className="settings__tabs" aria-label={T.title}>
          {sections.map((s) => (
            <button
              key={s.key}
              type="button"
              className={`settings__tab${s.key === activeKey ? " settings__tab--active" : ""}`}
              aria-current={s.key === activeKey ? "true" : undefined}
              data-testid={`settings-tab-${s.key}`}
              onClick={() => goTo(s.key)}
            >
              {s.label}
            </button>
          ))}
        </nav>
      </header>
      <div className="settings__body" ref={bodyRef} onScroll={onScroll} data-testid="settings-body">
        {sections.map((s) => {
          const View = sectionViews[s.key];
          return <View key={s.key} />;
        })}
        <footer className="settings__footer">
          <span>{T.product}</span>
          <span>·</span>
          <span data-testid="settings-version">v{version ?? "?"}</span>
          <span>·</span>
          <span title={T.revisionTitle} data-testid="settings-revision">
            {__QUENLOW_REVISION__}
          </span>
          <span className="settings__spacer" />
          {folder !== undefined && (
            <button
              type="button"
              className="settings__folder"
              onClick={() => void revealItemInDir(folder).catch((e: unknown) => showFailure(e, T.openWorkspaceFolderFailed))}
            >
              <Icon name="externalLink" size={12} />
              {T.openWorkspaceFolder}
            </button>
          )}
        </footer>
        <div className="settings__tail" style={{ height: tail }} aria-hidden="true" />
      </div>
    </div>
  );
}
