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

export async function removeKnownDataSource(path: string): Promise<void> {
  await invoke<null>("remove_known_data_source", { path });
}

export async function moveDataSource(fromFolder: string, toFolder: string): Promise<void> {
  await invoke<null>("move_data_source", { fromFolder, toFolder });
}

export async function switchWorkspace(path: string): Promise<void> {
  await invoke<null>("switch_workspace", { path });
}

export function getOnboardingCompleted(): Promise<boolean> {
  return invoke<boolean>("get_onboarding_completed");
}

export async function setOnboardingCompleted(): Promise<void> {
  await invoke<null>("set_onboarding_completed");
}
