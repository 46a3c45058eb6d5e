// A memo as the exports read it, for the export tests: every field empty unless given.
import type { ExportMemo } from "./exportMarkdown";

export function memo(id: string, name: string, extra: Partial<ExportMemo> = {}): ExportMemo {
  return {
    id, name, note: null, hidden: false, date: null, dateEnd: null, recurrenceRule: null, url: null,
    locationLabel: null, locationLat: null, locationLng: null, coverImageHash: null, ...extra,
  };
}
