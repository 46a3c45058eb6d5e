// A memo as the body of a note in the notes application: its first line is the title, then the
// time, address and place, the note, the tags and the links. Pure functions of their input.
import { Marked } from "marked";

/** "&" first, so the entities written after it stay as they are; the apostrophe stays. */
export function escapeHtml(text: string): string {
  return text.replaceAll("&", "&amp;").replaceAll("<", "&lt;").replaceAll(">", "&gt;").replaceAll('"', "&quot;");
}

// Plain CommonMark; HTML written in the note is dropped rather than handed on.
const commonmark = new Marked({
  gfm: false,
  breaks: false,
  renderer: {
    html: () => "",
  },
});

/** The note as HTML for the notes application, without pictures and empty paragraphs. */
export function markdownToNotesHtml(markdown: string): string {
  const html = commonmark.parse(markdown, { async: false }) as string;
  // Pool pictures point to this application's own scheme, which the notes application cannot load.
  return html.replace(/<img\b[^>]*>/gi, "").replace(/<p>\s*<\/p>/gi, "");
}

export interface NotesLink {
  typeName: string;
  targetName: string;
}

/** Everything one note shows, already resolved to texts. */
export interface NotesDocument {
  name: string;
  noteHtml: string | null;
  tagNames: string[];
  timeText: string | null;
  url: string | null;
  locationText: string | null;
  links: NotesLink[];
}

export function memoToNotesHtml(doc: NotesDocument): string {
  let html = `<h1>${escapeHtml(doc.name)}</h1>`;
  if (doc.timeText) html += `<div>${escapeHtml(doc.timeText)}</div>`;
  if (doc.url) html += `<div><a href="${escapeHtml(doc.url)}">${escapeHtml(doc.url)}</a></div>`;
  if (doc.locationText) html += `<div>${escapeHtml(doc.locationText)}</div>`;
  const note = doc.noteHtml?.trim();
  if (note) html += note;
  if (doc.tagNames.length > 0)
    html += `<div>${doc.tagNames.map((t) => `#${escapeHtml(t.trim().replace(/\s+/g, "-"))}`).join(" ")}</div>`;
  if (doc.links.length > 0) {
    html += "<div><b>Links</b></div>";
    for (const l of doc.links) html += `<div>${escapeHtml(l.typeName)}: ${escapeHtml(l.targetName)}</div>`;
  }
  return html;
}
