// The filter menu's tags and link types with their counts: counted in SQLite while only the
// head of the list is read, else over the loaded memos and links.

import type { FilterOption } from "./filterPills";
import type { MemoData } from "../loadMemos";

export function tagFilterOptions(data: MemoData | null): FilterOption[] {
  if (!data) return [];
  const counts = new Map<string, number>();
  if (data.head) data.head.tagUses.forEach((n, id) => counts.set(id, n));
  else for (const r of data.rows) for (const t of r.tags) counts.set(t.id, (counts.get(t.id) ?? 0) + 1);
  return data.tags.map((t) => ({ id: t.id, name: t.name, colorHex: t.colorHex, count: counts.get(t.id) ?? 0 }));
}

export function edgeTypeFilterOptions(data: MemoData | null): FilterOption[] {
  if (!data) return [];
  const counts = new Map<string, number>();
  if (data.head) data.head.edgeTypeUses.forEach((n, id) => counts.set(id, n));
  else for (const e of data.edges) counts.set(e.edgeTypeId, (counts.get(e.edgeTypeId) ?? 0) + 1);
  return data.edgeTypes.map((t) => ({ id: t.id, name: t.name, colorHex: t.colorHex, count: counts.get(t.id) ?? 0 }));
}
