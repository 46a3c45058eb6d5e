// The vault's state on this page: whether a vault exists, whether it is unlocked, and after how
// many idle minutes it locks itself. The key stays in the host; this module keeps the stored
// material in the workspace (table vault), guards sealing and opening, and runs the idle lock.

import { eq, inArray } from "drizzle-orm";
import { db, withTransaction } from "../db/database";
import { VaultException } from "../core/errors";
import { vault as vaultTable, node, nodeImage } from "../db/schema";
import { getSetting, setSetting } from "../db/settings";
import { createStore } from "../core/store";
import type { VaultStatus } from "../app/ports";
import { cleanUpPool } from "../services/imageRefs";
import { vaultChangePassword, vaultDecrypt, vaultEncrypt, vaultInit, vaultLock, vaultUnlock, type VaultMaterial } from "../host/vault";
import { VAULT_ERRORS } from "./texts";

export interface VaultState {
  hasVault: boolean;
  isUnlocked: boolean;
  autoLockMinutes: number;
}

export const DEFAULT_AUTO_LOCK_MINUTES = 15;
export const IDLE_CHECK_MS = 30_000;
const MINUTE_MS = 60_000;

export const vaultState = createStore<VaultState>({ hasVault: false, isUnlocked: false, autoLockMinutes: DEFAULT_AUTO_LOCK_MINUTES });

/** The state as the rest of the interface reads it (one object per change). */
export const vaultStatus = createStore<VaultStatus>({ exists: false, unlocked: false });
vaultState.subscribe(() => {
  const { hasVault, isUnlocked } = vaultState.get();
  const current = vaultStatus.get();
  if (current.exists !== hasVault || current.unlocked !== isUnlocked) vaultStatus.set({ exists: hasVault, unlocked: isUnlocked });
});

function merge(patch: Partial<VaultState>): void {
  vaultState.set({ ...vaultState.get(), ...patch });
}

let lastActivity = 0;
let idleTimer: ReturnType<typeof setInterval> | null = null;
let loaded = false;
let upgraded = false;
/** Unsaved text of hidden memos caught by a lock: kept in memory only, offered after unlock. */
const keptTexts = new Map<string, string>();

// ---------------------------------------------------------------------------------------------
// The stored material and the setting

async function readMaterial(): Promise<VaultMaterial | null> {
  const rows = await db().select().from(vaultTable).where(eq(vaultTable.id, 1)).limit(1);
  const row = rows[0];
  return row ? { kdfSalt: row.kdfSalt, kdfParams: row.kdfParams, wrappedMek: row.wrappedMek } : null;
}

async function writeMaterial(m: VaultMaterial): Promise<void> {
  await db()
    .insert(vaultTable)
    .values({ id: 1, ...m })
    .onConflictDoUpdate({ target: vaultTable.id, set: { kdfSalt: m.kdfSalt, kdfParams: m.kdfParams, wrappedMek: m.wrappedMek } });
}

/** The setting's minutes: missing, not a number, or 0 or less read as the default. */
export function readAutoLockMinutes(value: string | null): number {
  if (value === null) return DEFAULT_AUTO_LOCK_MINUTES;
  const n = Number(value.trim());
  if (value.trim() === "" || !Number.isInteger(n) || n <= 0) return DEFAULT_AUTO_LOCK_MINUTES;
  return n;
}

export function clampAutoLockMinutes(n: number): number {
  const rounded = Math.round(n);
  if (!Number.isFinite(rounded)) return 1;
  return Math.min(1440, Math.max(1, rounded));
}

// ---------------------------------------------------------------------------------------------
// Activity and the idle lock

export function recordActivity(): void {
  lastActivity = Date.now();
}

function stopTimer(): void {
  if (idleTimer !== null) clearInterval(idleTimer);
  idleTimer = null;
}

function markUnlocked(): void {
  recordActivity();
  if (idleTimer === null) idleTimer = setInterval(idleCheck, IDLE_CHECK_MS);
  merge({ isUnlocked: true });
}

function idleCheck(): void {
  const { isUnlocked, autoLockMinutes } = vaultState.get();
  if (isUnlocked && Date.now() - lastActivity >= autoLockMinutes * MINUTE_MS) void lock().catch(() => undefined);
}

// ---------------------------------------------------------------------------------------------
// Operations

/**
 * Reads the vault's existence and the auto-lock setting, once per page. The host may still hold
 * a key from before a reload of this page; the main window drops it, so a key never sits in
 * the host without the idle timer that would lock it.
 */
export async function loadVault(options: { dropHostKey?: boolean } = {}): Promise<void> {
  if (loaded) return;
  loaded = true;
  const [material, minutes] = await Promise.all([readMaterial(), getSetting("vaultAutoLockMinutes")]);
  merge({ hasVault: material !== null, autoLockMinutes: readAutoLockMinutes(minutes), isUnlocked: false });
  if (options.dropHostKey) await vaultLock().catch(() => undefined);
}

export async function setUpVault(password: string): Promise<void> {
  if (vaultState.get().hasVault || (await readMaterial()) !== null)
    throw new VaultException("alreadySetup", VAULT_ERRORS.alreadySetup);
  const material = await vaultInit(password);
  await writeMaterial(material);
  merge({ hasVault: true });
  markUnlocked();
}

export async function unlockVault(password: string): Promise<void> {
  const material = await readMaterial();
  if (!material) throw new VaultException("notSetup", VAULT_ERRORS.notSetup);
  await vaultUnlock(password, material);
  markUnlocked();
}

export async function lock(): Promise<void> {
  await vaultLock();
  stopTimer();
  merge({ isUnlocked: false });
}

export async function changeVaultPassword(oldPassword: string, newPassword: string): Promise<void> {
  const material = await readMaterial();
  if (!material) throw new VaultException("notSetup", VAULT_ERRORS.notSetup);
  const next = await vaultChangePassword(oldPassword, newPassword, material);
  await writeMaterial(next);
  markUnlocked();
}

/**
 * Deletes every hidden memo and the vault, and locks. The deletions and the vault row go in
 * one transaction; the pool's clean-up runs last and its failure is ignored (the launch's
 * clean-up takes what it left), so a failing file system never leaves half a vault.
 */
export async function resetVault(): Promise<number> {
  const deleted = await withTransaction(async (tx) => {
    const hidden = await tx.select({ id: node.id }).from(node).where(eq(node.hidden, true));
    const ids = hidden.map((r) => r.id);
    for (let i = 0; i < ids.length; i += 5_000) {
      const part = ids.slice(i, i + 5_000);
      await tx.delete(nodeImage).where(inArray(nodeImage.nodeId, part));
      await tx.delete(node).where(inArray(node.id, part));
    }
    await tx.delete(vaultTable).where(eq(vaultTable.id, 1));
    return ids.length;
  });
  await vaultLock().catch(() => undefined);
  upgraded = false;
  keptTexts.clear();
  stopTimer();
  merge({ hasVault: false, isUnlocked: false });
  await cleanUpPool().catch(() => undefined);
  return deleted;
}

export function requireUnlocked(): void {
  if (!vaultState.get().isUnlocked) throw new VaultException("locked", VAULT_ERRORS.mustUnlock);
}

export async function sealText(text: string): Promise<string> {
  requireUnlocked();
  const envelope = await vaultEncrypt(text);
  recordActivity();
  return envelope;
}

export async function openText(envelope: string): Promise<string> {
  requireUnlocked();
  const text = await vaultDecrypt(envelope);
  recordActivity();
  return text;
}

export async function setAutoLockMinutes(n: number): Promise<void> {
  const minutes = clampAutoLockMinutes(n);
  await setSetting("vaultAutoLockMinutes", String(minutes));
  merge({ autoLockMinutes: minutes });
}

export async function countHiddenMemos(): Promise<number> {
  const rows = await db().select({ id: node.id }).from(node).where(eq(node.hidden, true));
  return rows.length;
}

// ---------------------------------------------------------------------------------------------
// The hidden-memo upgrade flag and the kept texts

export const upgradeFlag = {
  isSet: () => upgraded,
  set: () => {
    upgraded = true;
  },
};

/** Keeps a hidden memo's unsaved note when a lock came first; never stored anywhere. */
export function keepUnsavedText(nodeId: string, text: string): void {
  keptTexts.set(nodeId, text);
}

/** The unsaved note kept for a hidden memo, handed out once. */
export function takeUnsavedText(nodeId: string): string | null {
  const text = keptTexts.get(nodeId);
  if (text === undefined) return null;
  keptTexts.delete(nodeId);
  return text;
}

// ---------------------------------------------------------------------------------------------
// Dialog requests

export type VaultModalKind = "setup" | "unlock" | "changePassword" | "reset";

export interface VaultModalRequest {
  /** Tells one request from the next, so a new dialog starts with empty fields. */
  id: number;
  kind: VaultModalKind;
  resolve: (result: boolean) => void;
}

export const vaultModalRequest = createStore<VaultModalRequest | null>(null);
let requestCount = 0;

export function requestVaultModal(kind: VaultModalKind): Promise<boolean> {
  vaultModalRequest.get()?.resolve(false);
  return new Promise<boolean>((resolve) => {
    requestCount += 1;
    vaultModalRequest.set({ id: requestCount, kind, resolve });
  });
}

export function closeVaultModal(result: boolean): void {
  const pending = vaultModalRequest.get();
  vaultModalRequest.set(null);
  pending?.resolve(result);
}

export async function ensureUnlocked(): Promise<boolean> {
  const { isUnlocked, hasVault } = vaultState.get();
  if (isUnlocked) return true;
  return requestVaultModal(hasVault ? "unlock" : "setup");
}

/** Back to a fresh page's state (tests). */
export function resetVaultStateForTests(): void {
  stopTimer();
  loaded = false;
  upgraded = false;
  lastActivity = 0;
  keptTexts.clear();
  vaultModalRequest.set(null);
  vaultState.set({ hasVault: false, isUnlocked: false, autoLockMinutes: DEFAULT_AUTO_LOCK_MINUTES });
}
