// One export into the notes application: a note per visible memo, all in one folder, the same
// notes updated on the next export through the map of memo id to note id kept in the settings.
// Hidden memos never go there, whether or not the vault is open.
import type { ExportSource } from "./exportMarkdown";
import { type ExportScope, locationText } from "./markdown";
import { type NotesLink, markdownToNotesHtml, memoToNotesHtml } from "./notesHtml";
import type { NoteInput, NoteResult } from "../host/export";

export const NOTES_FOLDER = "Quenlow";

export type { NoteInput, NoteResult } from "../host/export";

export interface AppleNotesExportSummary {
  created: number;
  updated: number;
  skippedHidden: number;
  unmapped: number;
}

/** The host's command and the setting that holds the map. */
export interface NotesPorts {
  exportNotes(folderName: string, notes: NoteInput[]): Promise<NoteResult[]>;
  readMap(): Promise<string | null>;
  writeMap(text: string): Promise<void>;
}

/** The stored map; anything that is not a JSON object reads as empty. */
export function parseExportMap(text: string | null): Map<string, string> {
  if (text == null) return new Map();
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return new Map();
  }
  if (value === null || typeof value !== "object" || Array.isArray(value)) return new Map();
  return new Map(Object.entries(value as Record<string, unknown>).filter((e): e is [string, string] => typeof e[1] === "string"));
}

export async function exportToAppleNotes(
  scope: ExportScope,
  source: ExportSource,
  ports: NotesPorts,
): Promise<AppleNotesExportSummary> {
  const all = await source.listMemos();
  const byId = new Map(all.map((m) => [m.id, m]));
  const visible = new Set(all.filter((m) => !m.hidden).map((m) => m.id));

  const requested = scope.kind === "all" ? [...visible] : scope.kind === "single" ? [scope.id] : [...scope.ids];
  const chosen = requested.filter((id) => visible.has(id)).map((id) => byId.get(id)!);
  const skippedHidden = requested.length - chosen.length;
  chosen.sort((a, b) => a.name.localeCompare(b.name) || a.id.localeCompare(b.id));
  if (chosen.length === 0) return { created: 0, updated: 0, skippedHidden, unmapped: 0 };

  const linksFrom = new Map<string, { toNodeId: string; edgeTypeId: string }[]>();
  for (const l of await source.listLinks()) {
    if (!visible.has(l.toNodeId)) continue;
    const list = linksFrom.get(l.fromNodeId);
    if (list) list.push(l);
    else linksFrom.set(l.fromNodeId, [l]);
  }
  const typeNames = new Map((await source.listLinkTypes()).map((t) => [t.id, t.name]));
  const map = parseExportMap(await ports.readMap());

  const tagNames = chosen.length > 0 ? await source.tagNamesOfVisible(chosen.map((m) => m.id)) : new Map<string, string[]>();
  const notes: NoteInput[] = [];
  for (const memo of chosen) {
    const links: NotesLink[] = (linksFrom.get(memo.id) ?? []).map((l) => ({
      typeName: typeNames.get(l.edgeTypeId) ?? "link",
      targetName: byId.get(l.toNodeId)!.name,
    }));
    notes.push({
      memoId: memo.id,
      existingNoteId: map.get(memo.id) ?? null,
      name: memo.name,
      bodyHtml: memoToNotesHtml({
        name: memo.name,
        noteHtml: memo.note ? markdownToNotesHtml(memo.note) : null,
        tagNames: tagNames.get(memo.id) ?? [],
        timeText: source.describeTime(memo) || null,
        url: memo.url,
        locationText: locationText(memo.locationLabel, memo.locationLat, memo.locationLng),
        links,
      }),
    });
  }

  const results = await ports.exportNotes(NOTES_FOLDER, notes);
  let created = 0;
  let updated = 0;
  let unmapped = 0;
  for (const r of results) {
    if (r.created) created++;
    else updated++;
    if (r.noteId != null) {
      map.set(r.memoId, r.noteId);
    } else if (r.created) {
      map.delete(r.memoId);
      unmapped++;
    }
  }
  await ports.writeMap(JSON.stringify(Object.fromEntries(map)));
  return { created, updated, skippedHidden, unmapped };
}
