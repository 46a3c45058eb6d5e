// Helpers the interface's benchmark bodies share.

import { openDatabase } from "../../ui/src/db/database";
import { setBridgeForTests, type PageBridge } from "../../ui/src/ipc";
import { normalizeVector } from "../../ui/src/services/nodeEmbedding.service";

/** A deterministic pseudo-random unit vector. */
export function unitVector(seed: number, dims: number): Float32Array {
  let x = (seed * 2654435761) >>> 0 || 1;
  const v = new Float32Array(dims);
  for (let i = 0; i < dims; i++) {
    x ^= x << 13;
    x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5;
    x >>>= 0;
    v[i] = x / 0xffffffff - 0.5;
  }
  return normalizeVector(v);
}

/** The page's bridge answered by `invoke` (the host itself, as in the app: every statement and
 *  file command a round trip to it), and the workspace database opened through it. */
export async function openWorkspaceThrough(invoke: PageBridge["invoke"]): Promise<void> {
  setBridgeForTests({
    label: "main",
    invoke,
    listen: () => 0,
    unlisten: () => undefined,
    emit: async () => null,
    emitTo: async () => null,
  });
  const opened = await openDatabase();
  if (!opened.available) throw new Error(`workspace not open: ${opened.openError}`);
}
