// The host's secret store, one wrapper per command. A command's error record ({code, message})
// passes through unchanged, so callers can tell the store's codes apart.

import { ValidationException } from "../core/errors";
import { invoke } from "../ipc";

export const SECRET_EMPTY = "Secret value cannot be empty";

/** The value stored under `key`, or null when there is none. */
export async function getSecret(key: string): Promise<string | null> {
  const value = await invoke<string | null>("secret_get", { key });
  return typeof value === "string" ? value : null;
}

export async function hasSecret(key: string): Promise<boolean> {
  return (await invoke<boolean>("secret_has", { key })) === true;
}

export async function deleteSecret(key: string): Promise<void> {
  await invoke<null>("secret_delete", { key });
}

/** Stores the value without blanks at its ends; a value of blanks alone never reaches the host. */
export async function setSecret(key: string, value: string): Promise<void> {
  const trimmed = value.trim();
  if (trimmed.length === 0)
    throw new ValidationException(SECRET_EMPTY, [{ path: "value", message: SECRET_EMPTY }]);
  await invoke<null>("secret_set", { key, value: trimmed });
}
