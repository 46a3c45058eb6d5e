import { listNodes } from "../services/node.service";
import type { LastCapture } from "./frameState";

export interface SidebarFigures {
  memoCount: number;
  lastCapture: LastCapture | null;
}

/** The number of visible memos and the one created last. */
export async function readSidebarFigures(): Promise<SidebarFigures> {
  const memos = await listNodes({ includeHidden: false });
  let last: (typeof memos)[number] | null = null;
  for (const memo of memos) {
    if (!last || memo.createdAt.getTime() > last.createdAt.getTime()) last = memo;
  }
  return {
    memoCount: memos.length,
    lastCapture: last ? { name: last.name, createdAt: last.createdAt } : null,
  };
}

/** The sidebar's short form of a name: at most 18 characters, the last one "…" when cut. */
export function shortMemoName(name: string, limit = 18): string {
  const chars = [...name];
  if (chars.length <= limit) return name;
  return chars.slice(0, limit - 1).join("") + "…";
}
