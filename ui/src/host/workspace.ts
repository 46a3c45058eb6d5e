// The workspace commands of the host, one thin call each.

import { closeDatabase } from "../db/database";
import { invoke } from "../ipc";

export interface DataSourceConfig {
  activePath: string | null;
  knownPaths: string[];
  onboardingCompleted: boolean;
}

export function getDataSourceConfig(): Promise<DataSourceConfig> {
  return invoke<DataSourceConfig>("get_data_source_config");
}

/** Switches to the folder (creating or migrating its database), then reloads the page. A
 *  failure reaches the caller with the page and its connection untouched. */
export async function switchWorkspace(path: string): Promise<void> {
  await invoke("switch_workspace", { path });
  try {
    await closeDatabase();
  } catch {
    // The page reloads either way.
  }
  window.location.reload();
}

export function workspaceExistsAt(path: string): Promise<boolean> {
  return invoke<boolean>("check_db_exists_at_path", { path });
}

export function removeKnownWorkspace(path: string): Promise<void> {
  return invoke("remove_known_data_source", { path });
}

export function moveWorkspace(fromFolder: string, toFolder: string): Promise<void> {
  return invoke("move_data_source", { fromFolder, toFolder });
}

export async function pickWorkspaceFolder(): Promise<string | null> {
  const chosen = await invoke<string | string[] | null>("plugin:dialog|open", {
    options: { title: "Choose a folder for your Quenlow data", directory: true, multiple: false },
  });
  if (Array.isArray(chosen)) return chosen[0] ?? null;
  return chosen ?? null;
}

export function setOnboardingCompleted(): Promise<void> {
  return invoke("set_onboarding_completed");
}
