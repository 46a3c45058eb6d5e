// What the main window starts when its frame first shows (also under the setup gate). Every
// step starts in this order without waiting for the one before, and fails on its own: a
// failed step leaves only its own feature idle. Steps of features that are not in the build
// run their port's absent value, which does nothing.

import { classification, embeddings, globalShortcut, images, mcpBridge, updates, vault } from "../app/ports";
import { loadUiPrefsOnce } from "../kit/uiPrefs";
import { seedDefaults } from "../services/seed.service";
import { loadCommandBarShortcut } from "../kit/commandBarShortcut";
import { loadListNavKeys } from "../kit/listNavKeys";

export interface LaunchStep {
  name: string;
  run: () => Promise<unknown> | unknown;
}

export const LAUNCH_STEPS: readonly LaunchStep[] = [
  { name: "seedDefaultVocabulary", run: () => seedDefaults() },
  { name: "loadVaultState", run: () => vault.get().session.loadState() },
  { name: "queueMissingEmbeddings", run: () => embeddings.get().queueMissing() },
  { name: "loadClassificationQueue", run: () => classification.get().loadQueue() },
  { name: "registerGlobalCaptureShortcut", run: () => globalShortcut.get().registerGlobalCaptureShortcut() },
  { name: "loadCommandBarShortcut", run: () => loadCommandBarShortcut() },
  { name: "loadUiPrefs", run: () => loadUiPrefsOnce() },
  { name: "loadListNavKeys", run: () => loadListNavKeys() },
  { name: "startMcpBridge", run: () => mcpBridge.get().startMcpBridge() },
  { name: "checkForUpdateSilently", run: () => updates.get().checkForUpdateSilently() },
  { name: "cleanUpUnreferencedImages", run: () => images.get().cleanUpUnreferenced() },
];

let started = false;

/** Starts every launch step once per page; later calls do nothing. */
export function runLaunchSteps(steps: readonly LaunchStep[] = LAUNCH_STEPS): void {
  if (started) return;
  started = true;
  for (const step of steps) {
    try {
      Promise.resolve(step.run()).catch((error) => logStepFailure(step.name, error));
    } catch (error) {
      logStepFailure(step.name, error);
    }
  }
}

function logStepFailure(name: string, error: unknown): void {
  const text = error instanceof Error ? error.message : String(error);
  console.error(`[launch] ${name} failed: ${text}`);
}

/** Tests start from a fresh page. */
export function resetLaunchForTests(): void {
  started = false;
}
