// Calls with a large byte argument (an image). As JSON such an argument is an array of numbers:
// a 16 MiB image becomes some 60 MB of text and seconds of parsing on both sides. The bridge
// sends it as the body of its own request instead, and the host hands the command the bytes.

import { bridge } from "./index";

/** Calls `cmd` with `args` plus the argument `key` holding `bytes`; rejects with the command's error value. */
export function invokeWithBytes<T = unknown>(
  cmd: string,
  args: Record<string, unknown>,
  key: string,
  bytes: Uint8Array | ArrayBuffer,
): Promise<T> {
  const b = bridge();
  if (!b.invokeBytes) return Promise.reject(new Error("The host bridge cannot send bytes"));
  const view = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  return b.invokeBytes(cmd, args, key, view) as Promise<T>;
}
