// The features in this build: each fills its ports once. Those the setup gate draws are
// installed before the first render; the others are a script of their own (laterFeatures.ts),
// loaded before the first render of a window that shows them, so a window without a workspace
// draws its first frame without reading and running them.

import type { ComponentType } from "react";
import { installSettings } from "./settings/settingsFeature";
import { installSetup } from "./setup/setupFeature";
import { installGlobalShortcut } from "./shortcuts/globalShortcutFeature";

const GATE_INSTALLERS: readonly (() => void)[] = [installGlobalShortcut, installSettings, installSetup];

let installed = false;

export function installFeatures(): void {
  if (installed) return;
  installed = true;
  for (const install of GATE_INSTALLERS) install();
}

let later: Promise<void> | null = null;

/** Loads and installs the other features, once; a failed load is tried again on the next call. */
export function loadFeatures(): Promise<void> {
  later ??= import("./laterFeatures").then(
    ({ LATER_INSTALLERS }) => {
      for (const install of LATER_INSTALLERS) install();
    },
    (error: unknown) => {
      later = null;
      throw error;
    },
  );
  return later;
}

export interface WorkspaceWindow {
  MainFrame: ComponentType;
}

/** The main window's frame with every feature installed, for a window with a workspace. */
export async function loadWorkspaceWindow(): Promise<WorkspaceWindow> {
  const [frame] = await Promise.all([import("./frame/MainFrame"), loadFeatures()]);
  return { MainFrame: frame.MainFrame };
}
