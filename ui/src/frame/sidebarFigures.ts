import { countNodes, newestNode } from "../services/node.service";
import type { LastCapture } from "./frameState";

export interface SidebarFigures {
  memoCount: number;
  lastCapture: LastCapture | null;
}

/** The number of visible memos and the one created last. */
export async function readSidebarFigures(): Promise<SidebarFigures> {
  const [memoCount, last] = await Promise.all([countNodes({ includeHidden: false }), newestNode({ includeHidden: false })]);
  return { memoCount, lastCapture: last ? { name: last.name, createdAt: last.createdAt } : null };
}

/** The sidebar's short form of a name: at most 18 characters, the last one "…" when cut. */
export function shortMemoName(name: string, limit = 18): string {
  const chars = [...name];
  if (chars.length <= limit) return name;
  return chars.slice(0, limit - 1).join("") + "…";
}
