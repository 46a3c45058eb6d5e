// The workspace configuration (config.json) and the workspace folder's commands.

import { invoke } from "../ipc";

/** The content of config.json. */
export interface DataSourceConfig {
  /** The active workspace folder, or null before one was chosen. */
  activePath: string | null;
  /** Workspace folders used before, in the order they were first added. */
  knownPaths: string[];
  onboardingCompleted: boolean;
}

export function getDataSourceConfig(): Promise<DataSourceConfig> {
  return invoke<DataSourceConfig>("get_data_source_config");
}

/** The active workspace database's connection string, or null without a workspace. */
export function getDbConnectionString(): Promise<string | null> {
  return invoke<string | null>("get_db_connection_string");
}

export async function setActiveDataSource(path: string): Promise<void> {
  await invoke<null>("set_active_data_source", { path });
}

export function checkDbExistsAtPath(path: string): Promise<boolean> {
  return invoke<boolean>("check_db_exists_at_path", { path });
}

/** Whether the folder holds no entry at all (true when it cannot be listed). */
export function checkFolderEmpty(path: string): Promise<boolean> {
  return invoke<boolean>("check_folder_empty", { path });
}

export async function removeKnownDataSource(path: string): Promise<void> {
  refuseWhileMoving();
  await invoke<null>("remove_known_data_source", { path });
}

// A move copies the whole workspace and may take a while; meanwhile the page's connection is
// closed and config.json is about to change, so no other workspace change may start.
let moving = false;
const movingListeners = new Set<() => void>();

/** The refusal of a workspace change asked for while a move runs. */
export const MOVE_RUNNING_TEXT = "Wait until the workspace has moved.";

function refuseWhileMoving(): void {
  if (moving) throw new Error(MOVE_RUNNING_TEXT);
}

function setMoving(next: boolean): void {
  moving = next;
  for (const listener of [...movingListeners]) listener();
}

/** Whether a workspace move runs now. */
export function workspaceMoveRunning(): boolean {
  return moving;
}

export function onWorkspaceMoveChange(listener: () => void): () => void {
  movingListeners.add(listener);
  return () => {
    movingListeners.delete(listener);
  };
}

export async function moveDataSource(fromFolder: string, toFolder: string): Promise<void> {
  refuseWhileMoving();
  setMoving(true);
  try {
    await invoke<null>("move_data_source", { fromFolder, toFolder });
  } finally {
    setMoving(false);
  }
}

/** Makes the folder the active workspace (creating or migrating its database); the page's
 *  connection still points at the old one (`switchWorkspace` in db/database.ts reloads). */
export async function makeWorkspaceActive(path: string): Promise<void> {
  refuseWhileMoving();
  await invoke<null>("switch_workspace", { path });
}

/** Asks the user for a workspace folder; null when the dialog was cancelled. */
export async function pickWorkspaceFolder(): Promise<string | null> {
  const chosen = await invoke<string | string[] | null>("plugin:dialog|open", {
    options: { title: "Choose a folder for your Quenlow data", directory: true, multiple: false },
  });
  if (Array.isArray(chosen)) return chosen[0] ?? null;
  return chosen ?? null;
}

export function getOnboardingCompleted(): Promise<boolean> {
  return invoke<boolean>("get_onboarding_completed");
}

export async function setOnboardingCompleted(): Promise<void> {
  await invoke<null>("set_onboarding_completed");
}
