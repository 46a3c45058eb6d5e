// The host's image pool, one wrapper per command the interface uses. Every failure becomes an
// interface exception: a locked or failing vault a VaultException of kind "locked" (so callers
// can ask for the password), anything else a ServiceException naming the host's code.

import { ServiceException, VaultException } from "../core/errors";
import { asErrorRecord, errorText, invoke } from "../ipc";
import { invokeWithBytes } from "../ipc/bytes";

/** The answer of storing bytes: their SHA-256 (64 lower-case hex) and their count. */
export interface PutPlainResult {
  hash: string;
  byteSize: number;
}

export interface ImageDownloadResult {
  hash: string;
  /** From the response's Content-Type, never from the address. */
  ext: string;
  byteSize: number;
}

export interface PlainEntry {
  hash: string;
  ext: string;
}

/** Files found in the pools; names are reported as found, not all of them valid references. */
export interface ImagePoolListing {
  plain: PlainEntry[];
  vault: string[];
}

const FAILED = "Image command failed";
const VAULT_LOCKED = "Vault is locked";
const VAULT_ERROR = "Vault error";

/** The interface exception for a failed image command. */
export function imageCommandError(error: unknown): ServiceException {
  const record = asErrorRecord(error);
  if (!record) return new ServiceException(`${FAILED}: ${errorText(error)}`, { cause: error });
  if (record.code !== "vault_error")
    return new ServiceException(`${FAILED} (${record.code}): ${record.message}`, { cause: error });

  // The vault's own record travels as JSON text in the message.
  let inner: unknown;
  try {
    inner = JSON.parse(record.message);
  } catch {
    return new VaultException("locked", record.message, { cause: error });
  }
  const fields = inner !== null && typeof inner === "object" ? (inner as { code?: unknown; message?: unknown }) : {};
  const message = typeof fields.message === "string" ? fields.message : undefined;
  const fallback = fields.code === "vault_locked" ? VAULT_LOCKED : VAULT_ERROR;
  return new VaultException("locked", message ?? fallback, { cause: error });
}

async function call<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return settle(invoke<T>(cmd, args));
}

async function settle<T>(answer: Promise<T>): Promise<T> {
  try {
    return await answer;
  } catch (error) {
    throw imageCommandError(error);
  }
}

/** Stores bytes in the plain pool under their hash; `ext` in lower case ("png"). */
export function putPlainImage(bytes: Uint8Array | ArrayBuffer, ext: string): Promise<PutPlainResult> {
  // The bytes travel as they are, not as JSON numbers.
  return settle(invokeWithBytes<PutPlainResult>("image_put_plain", { ext }, "bytes", bytes));
}

/** Fetches an http(s) image into the plain pool (the host waits up to 15 seconds). */
export function downloadImageToPool(url: string): Promise<ImageDownloadResult> {
  return call<ImageDownloadResult>("image_download_to_pool", { url });
}

export async function deletePlainImage(hash: string, ext: string): Promise<void> {
  await call<null>("image_delete_plain", { hash, ext });
}

export async function deleteVaultImage(hash: string): Promise<void> {
  await call<null>("image_delete_vault", { hash });
}

/** Seals the plain image into the vault pool; the plain file stays until deleted. */
export async function encryptImageToVault(hash: string, ext: string): Promise<void> {
  await call<null>("image_encrypt_to_vault", { hash, ext });
}

/** Opens the vault image into the plain pool; the vault file stays until deleted. */
export async function decryptImageFromVault(hash: string, ext: string): Promise<void> {
  await call<null>("image_decrypt_from_vault", { hash, ext });
}

export function listImageFiles(): Promise<ImagePoolListing> {
  return call<ImagePoolListing>("image_list_files");
}
