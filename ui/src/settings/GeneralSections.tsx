// The Shortcuts and Startup sections of the Settings page.

import { useEffect, useState } from "react";
import { getSetting, setSetting } from "../db/settings";
import { settingIsOn } from "../db/settingKeys";
import { SetButton, SetCard, SetField, SetRow, SetSection, SetToggle, useLiveEffect } from "../kit";
import { displayTokens, sameKeys } from "../kit/accelerator";
import {
  commandBarShortcut,
  DEFAULT_COMMAND_BAR_SHORTCUT,
  resetCommandBarShortcut,
  setCommandBarShortcut,
  useCommandBarShortcut,
} from "../kit/commandBarShortcut";
import {
  clearGlobalShortcut,
  registerGlobalShortcut,
  storedGlobalShortcut,
  useStoredGlobalShortcut,
} from "../kit/globalShortcut";
import { DEFAULT_LIST_NAV_KEYS, resetListNav, setListNavDown, setListNavUp, useListNavKeys } from "../kit/listNavKeys";
import { eyebrowOf, sectionElementId } from "../app/sections";
import { CombinationRecorder, KeyRecorder } from "./ShortcutRecorder";
import { SETTINGS_TEXTS as T } from "./texts";

const keysOf = (accelerator: string) => displayTokens(accelerator).join("+");

/** The command bar's recorder: the global capture's keys are refused, as the global recorder
 *  refuses the command bar's. */
async function recordCommandBar(accelerator: string): Promise<void> {
  const global = storedGlobalShortcut.get();
  if (global && sameKeys(accelerator, global)) throw new Error(T.commandBarTakesGlobal(keysOf(accelerator)));
  await setCommandBarShortcut(accelerator);
}

/** The recorder of the global capture shortcut; the setup steps show it too. */
export function GlobalShortcutRecorder({ onChange }: { onChange?: (accelerator: string | null) => void }) {
  const stored = useStoredGlobalShortcut();
  useEffect(() => {
    if (storedGlobalShortcut.get() !== undefined) return;
    getSetting("globalShortcut").then(
      (value) => {
        if (storedGlobalShortcut.get() === undefined) storedGlobalShortcut.set(value);
      },
      () => storedGlobalShortcut.set(null),
    );
  }, []);
  return (
    <CombinationRecorder
      testId="global-shortcut"
      value={stored}
      onRecord={async (accelerator) => {
        if (sameKeys(accelerator, commandBarShortcut.get())) throw new Error(T.globalTakesCommandBar(keysOf(accelerator)));
        await registerGlobalShortcut(accelerator);
        onChange?.(accelerator);
      }}
      secondary={
        stored
          ? {
              label: T.clear,
              onClick: async () => {
                await clearGlobalShortcut();
                onChange?.(null);
              },
            }
          : null
      }
    />
  );
}

export function ShortcutsSection() {
  const commandBar = useCommandBarShortcut();
  const nav = useListNavKeys();
  const navChanged = nav.down !== DEFAULT_LIST_NAV_KEYS.down || nav.up !== DEFAULT_LIST_NAV_KEYS.up;
  return (
    <SetSection id={sectionElementId("shortcut")} eyebrow={eyebrowOf("shortcut")} title={T.shortcutsTitle}>
      <SetField label={T.globalCapture} hint={T.globalCaptureHint}>
        <GlobalShortcutRecorder />
      </SetField>
      <SetField label={T.commandBar} hint={T.commandBarHint}>
        <CombinationRecorder
          testId="command-bar-shortcut"
          value={commandBar}
          onRecord={recordCommandBar}
          secondary={commandBar !== DEFAULT_COMMAND_BAR_SHORTCUT ? { label: T.resetToDefault, onClick: resetCommandBarShortcut } : null}
        />
      </SetField>
      <SetField label={T.listNavigation} hint={T.listNavigationHint}>
        <div className="key-recorders">
          <KeyRecorder label={T.moveDown} value={nav.down} onRecord={setListNavDown} testId="list-nav-down" />
          <KeyRecorder label={T.moveUp} value={nav.up} onRecord={setListNavUp} testId="list-nav-up" />
          {navChanged && (
            <SetButton testId="settings-shortcut-reset-nav" onClick={() => void resetListNav().catch(() => {})}>
              {T.resetToDefault}
            </SetButton>
          )}
        </div>
      </SetField>
    </SetSection>
  );
}

export function StartupSection() {
  // On until the setting is read; the switch waits for it.
  const [open, setOpen] = useState<boolean | null>(null);
  useLiveEffect((live) => {
    getSetting("openMainWindowOnLaunch").then(
      (v) => live() && setOpen(settingIsOn("openMainWindowOnLaunch", v)),
      () => live() && setOpen(true),
    );
  }, []);
  return (
    <SetSection id={sectionElementId("startup")} eyebrow={eyebrowOf("startup")} title={T.startupTitle} description={T.startupDescription}>
      <SetCard>
        <SetRow
          leading={
            <SetToggle
              label={T.openOnLaunch}
              checked={open ?? true}
              disabled={open === null}
              testId="open-on-launch"
              onChange={(next) => {
                setOpen(next);
                setSetting("openMainWindowOnLaunch", next ? "true" : "false").catch(() => setOpen(!next));
              }}
            />
          }
          title={T.openOnLaunch}
          hint={T.openOnLaunchHint}
        />
      </SetCard>
    </SetSection>
  );
}
