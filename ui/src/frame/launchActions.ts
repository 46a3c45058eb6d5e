// What the main window starts when its frame first shows (also under the setup gate). Every
// step starts in this order without waiting for the one before, and fails on its own: a
// failed step leaves only its own feature idle.
//
// Steps whose feature is not in this build are named no-ops; the feature's module replaces
// the step's body with its own loader.

import { queueMissingEmbeddings as queueMissingFor } from "../ai/reembedQueue";
import { loadUiPrefs } from "../kit/uiPrefs";
import { seedDefaults } from "../services/seed.service";
import { loadCommandBarShortcut } from "../shortcuts/commandBarShortcut";
import { loadGlobalShortcut } from "../shortcuts/globalShortcut";
import { loadListNavKeys } from "../shortcuts/listNavKeys";

export interface LaunchStep {
  name: string;
  run: () => Promise<unknown> | unknown;
}

const idle = async (): Promise<void> => {};

/** Seeds the default tags and link types once per workspace. */
export const seedDefaultVocabulary = (): Promise<void> => seedDefaults();
/** Reads whether a vault exists and whether it is unlocked. */
export const loadVaultState = idle;
/** With an embedder configured, queues every visible memo without an embedding. */
export const queueMissingEmbeddings = (): Promise<void> => queueMissingFor();
/** Restores the persisted classification queue. */
export const loadClassificationQueue = idle;
/** Registers the user's global capture shortcut with the platform. */
export const registerGlobalCaptureShortcut = (): Promise<void> => loadGlobalShortcut();
/** Starts or stops the local MCP server according to its settings. */
export const startMcpBridge = idle;
/** Checks for an update without telling the user about failures. */
export const checkForUpdateSilently = idle;
/** Removes image files no memo refers to any more. */
export const cleanUpUnreferencedImages = idle;

export const LAUNCH_STEPS: readonly LaunchStep[] = [
  { name: "seedDefaultVocabulary", run: () => seedDefaultVocabulary() },
  { name: "loadVaultState", run: () => loadVaultState() },
  { name: "queueMissingEmbeddings", run: () => queueMissingEmbeddings() },
  { name: "loadClassificationQueue", run: () => loadClassificationQueue() },
  { name: "registerGlobalCaptureShortcut", run: () => registerGlobalCaptureShortcut() },
  { name: "loadCommandBarShortcut", run: () => loadCommandBarShortcut() },
  { name: "loadUiPrefs", run: () => loadUiPrefs() },
  { name: "loadListNavKeys", run: () => loadListNavKeys() },
  { name: "startMcpBridge", run: () => startMcpBridge() },
  { name: "checkForUpdateSilently", run: () => checkForUpdateSilently() },
  { name: "cleanUpUnreferencedImages", run: () => cleanUpUnreferencedImages() },
];

/** Payload handler of "classification://enqueue": the capture window's queued captures. */
export function onClassificationEnqueue(_payload: unknown): void {}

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
