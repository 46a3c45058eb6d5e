// The one place in the interface that knows how a call reaches the host. Both host backends
// inject a page-side bridge (window.__QUENLOW__) before any script of ours runs; everything
// else calls these functions.

export type UnlistenFn = () => void;

export interface PageBridge {
  label: string;
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  /** A call whose argument `key` is bytes, sent as they are (see ./bytes.ts). */
  invokeBytes?(cmd: string, args: Record<string, unknown>, key: string, bytes: Uint8Array): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): number;
  unlisten(id: number): void;
  emit(event: string, payload?: unknown): Promise<unknown>;
  emitTo(target: string, event: string, payload?: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    __QUENLOW__?: PageBridge;
  }
}

let override: PageBridge | null = null;

/** Tests install an in-memory bridge; the pages never call this. */
export function setBridgeForTests(bridge: PageBridge | null): void {
  override = bridge;
}

/** The page's bridge; throws when there is none. */
export function bridge(): PageBridge {
  const b = override ?? (typeof window !== "undefined" ? window.__QUENLOW__ : undefined);
  if (!b) throw new Error("The host bridge is not available");
  return b;
}

export function hasHost(): boolean {
  return override !== null || (typeof window !== "undefined" && window.__QUENLOW__ !== undefined);
}

/**
 * Whether this page came from the headless host over http rather than from the desktop web
 * view's own page scheme; custom schemes (the image scheme) then go through host routes. Told
 * by the page's own address, so it holds before the bridge exists and in workers.
 */
export function pageServedOverHttp(): boolean {
  return typeof location !== "undefined" && (location.protocol === "http:" || location.protocol === "https:");
}

/** The label of the window this page runs in ("main" or "capture"). */
export function windowLabel(): string {
  return hasHost() ? bridge().label : "main";
}

/** Calls a host command or platform service; rejects with the command's error value. */
export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return bridge().invoke(cmd, args) as Promise<T>;
}

export function listen<T = unknown>(event: string, handler: (payload: T) => void): UnlistenFn {
  const b = bridge();
  const id = b.listen(event, handler as (payload: unknown) => void);
  return () => b.unlisten(id);
}

export async function emit(event: string, payload?: unknown): Promise<void> {
  await bridge().emit(event, payload);
}

export async function emitTo(target: string, event: string, payload?: unknown): Promise<void> {
  await bridge().emitTo(target, event, payload);
}

export { errorText, failureMessage } from "../core/errors";

/** A command's error record {code, message}, when the value is one. */
export function asErrorRecord(error: unknown): { code: string; message: string } | null {
  if (
    error &&
    typeof error === "object" &&
    typeof (error as { code?: unknown }).code === "string" &&
    typeof (error as { message?: unknown }).message === "string"
  )
    return error as { code: string; message: string };
  return null;
}
