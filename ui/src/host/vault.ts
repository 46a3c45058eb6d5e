// The host's vault commands. Every failure becomes a VaultException: a wrong password is the
// only kind the dialogs word differently; anything else leaves the vault as it was ("locked").

import { VaultException } from "../core/errors";
import { asErrorRecord, errorText, invoke } from "../ipc";

/** The stored material, field for field as the host answers it. */
export interface VaultMaterial {
  kdfSalt: string;
  kdfParams: string;
  wrappedMek: string;
}

/** Before a failure that is no error record of the host's. */
const HOST_PREFIX = "Vault error: ";

interface HostMaterial {
  kdf_salt: string;
  kdf_params: string;
  wrapped_mek: string;
}

export function vaultCommandError(error: unknown): VaultException {
  const record = asErrorRecord(error);
  if (!record) return new VaultException("locked", HOST_PREFIX + errorText(error), { cause: error });
  const kind = record.code === "vault_decrypt" ? "wrongPassword" : "locked";
  return new VaultException(kind, record.message, { cause: error });
}

async function call<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return await invoke<T>(cmd, args);
  } catch (error) {
    throw vaultCommandError(error);
  }
}

const material = (m: HostMaterial): VaultMaterial => ({ kdfSalt: m.kdf_salt, kdfParams: m.kdf_params, wrappedMek: m.wrapped_mek });

export async function vaultInit(password: string): Promise<VaultMaterial> {
  return material(await call<HostMaterial>("vault_init", { password }));
}

export async function vaultUnlock(password: string, m: VaultMaterial): Promise<void> {
  await call<null>("vault_unlock", { password, ...m });
}

export async function vaultLock(): Promise<void> {
  await call<null>("vault_lock");
}

export function vaultEncrypt(plaintext: string): Promise<string> {
  return call<string>("vault_encrypt", { plaintext });
}

export function vaultDecrypt(envelope: string): Promise<string> {
  return call<string>("vault_decrypt", { envelope });
}

export async function vaultChangePassword(oldPassword: string, newPassword: string, m: VaultMaterial): Promise<VaultMaterial> {
  return material(await call<HostMaterial>("vault_change_password", { oldPassword, newPassword, ...m }));
}
