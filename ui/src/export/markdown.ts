// The text of an exported memo and the names and links between the files. Everything here is a
// pure function of its arguments, so the same memo always gives the same file.

/** What the caller asks to export. */
export type ExportScope =
  | { kind: "all" }
  | { kind: "single"; id: string }
  | { kind: "selection"; ids: readonly string[] };

/** The subfolder every export other than a single memo writes into. */
export const EXPORT_SUBFOLDER = "quenlow-export";
export const ATTACHMENTS = "attachments";

/** The scope as the dialog's titles name it. */
export function scopeLabel(scope: ExportScope): string {
  if (scope.kind === "all") return "all memos";
  if (scope.kind === "single") return "memo";
  return scope.ids.length === 1 ? "1 memo" : `${scope.ids.length} memos`;
}

/** A single memo goes into the chosen folder itself, anything else into its subfolder. */
export function exportFolderOf(scope: ExportScope, chosenFolder: string): string {
  if (scope.kind === "single") return chosenFolder;
  return `${chosenFolder.replace(/\/+$/, "")}/${EXPORT_SUBFOLDER}`;
}

/** Lower-case ASCII letters and digits joined by "-"; "memo" when nothing is left. */
export function slugify(name: string): string {
  const slug = name
    .toLowerCase()
    .normalize("NFKD")
    .replace(/[\u0300-\u036f]/g, "")
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "");
  return slug || "memo";
}

/** "<slug>.md", or the first free "<slug>-<n>.md" from 2 on; the answer is added to `taken`. */
export function allocateFileName(name: string, taken: Set<string>): string {
  const slug = slugify(name);
  let candidate = `${slug}.md`;
  for (let n = 2; taken.has(candidate); n++) candidate = `${slug}-${n}.md`;
  taken.add(candidate);
  return candidate;
}

/** The link from one file to another, both relative to the export folder. */
export function relativeHref(fromPath: string, toPath: string): string {
  const fromDirs = fromPath.split("/").slice(0, -1);
  const toParts = toPath.split("/");
  const toDirs = toParts.slice(0, -1);
  let k = 0;
  while (k < fromDirs.length && k < toDirs.length && fromDirs[k] === toDirs[k]) k++;
  let href = [...fromDirs.slice(k).map(() => ".."), ...toParts.slice(k)].join("/");
  if (!href.startsWith(".")) href = `./${href}`;
  return href.replaceAll(" ", "%20");
}

const YAML_SPECIAL = /[:#[\]{}&*!|>'"%@`,\n]/;
const YAML_WORDS = new Set(["true", "false", "null", "yes", "no", "on", "off", "~"]);
// YAML 1.1 readers take "=" for the value key and "<<" for the merge key.
const YAML_KEYS = new Set(["=", "<<"]);
// What a double-quoted scalar spells as an escape: line breaks (older readers also break at
// U+0085, U+2028 and U+2029), tabs, and every character YAML does not count as printable
// (lone surrogates among them; a pair is one printable character).
// eslint-disable-next-line no-control-regex -- control characters are what it finds
const YAML_ESCAPED = /[\t\n\r\u0085\u2028\u2029\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f-\u0084\u0086-\u009f\u{d800}-\u{dfff}\ufffe\uffff]/u;
const YAML_NAMED_ESCAPES: Record<string, string> = {
  "\t": "\\t",
  "\n": "\\n",
  "\r": "\\r",
  "\u0085": "\\N",
  "\u2028": "\\L",
  "\u2029": "\\P",
};

function yamlEscape(c: string): string {
  const named = YAML_NAMED_ESCAPES[c];
  if (named) return named;
  const code = c.charCodeAt(0);
  return code < 0x100 ? `\\x${code.toString(16).padStart(2, "0")}` : `\\u${code.toString(16).padStart(4, "0")}`;
}

/** A YAML scalar: bare when it reads back as the same text, else double-quoted. */
export function yamlValue(text: string): string {
  if (text === "") return '""';
  const quote =
    YAML_SPECIAL.test(text) ||
    YAML_ESCAPED.test(text) ||
    YAML_KEYS.has(text) ||
    /^\s|\s$/.test(text) ||
    /^[-?]/.test(text) ||
    YAML_WORDS.has(text.toLowerCase()) ||
    /^[0-9.+-]/.test(text);
  if (!quote) return text;
  const escaped = text.replaceAll("\\", "\\\\").replaceAll('"', '\\"').replace(new RegExp(YAML_ESCAPED, "gu"), yamlEscape);
  return `"${escaped}"`;
}

export function escapeBrackets(text: string): string {
  return text.replace(/[[\]]/g, (c) => `\\${c}`);
}

export interface MemoLink {
  typeName: string;
  targetName: string;
  targetHref: string;
}

/** Everything one memo's file shows, already resolved to texts and links. */
export interface MemoDocument {
  id: string;
  name: string;
  tagNames: string[];
  timeText: string | null;
  url: string | null;
  locationText: string | null;
  coverHref: string | null;
  noteBody: string | null;
  links: MemoLink[];
  hidden: boolean;
}

/** Front matter, heading, cover, note and the list of links, ending with a line feed. */
export function renderMemoMarkdown(doc: MemoDocument): string {
  const front = ["---", `quenlow-id: ${doc.id}`, `name: ${yamlValue(doc.name)}`];
  if (doc.tagNames.length > 0) front.push(`tags: [${doc.tagNames.map(yamlValue).join(", ")}]`);
  if (doc.timeText) front.push(`date: ${yamlValue(doc.timeText)}`);
  if (doc.url) front.push(`url: ${yamlValue(doc.url)}`);
  if (doc.locationText) front.push(`location: ${yamlValue(doc.locationText)}`);
  if (doc.coverHref) front.push(`cover: ${yamlValue(doc.coverHref)}`);
  if (doc.hidden) front.push("hidden: true");
  front.push("---");

  const body = [`# ${escapeBrackets(doc.name)}`];
  if (doc.coverHref) body.push("", `![${escapeBrackets(doc.name)}](${doc.coverHref})`);
  const note = doc.noteBody?.trim();
  if (note) body.push("", note);
  if (doc.links.length > 0) {
    body.push("", "## Links", "");
    for (const l of doc.links) body.push(`- ${l.typeName}: [${escapeBrackets(l.targetName)}](${l.targetHref})`);
  }
  return `${front.join("\n")}\n${body.join("\n")}\n`;
}

/** "<label> (<lat>, <lng>)", the label alone, the coordinates alone, or nothing. */
export function locationText(
  label: string | null | undefined,
  lat: number | null | undefined,
  lng: number | null | undefined,
): string | null {
  // String() of a number is its shortest form that reads back to the same number.
  const coords = lat != null && lng != null ? `(${String(lat)}, ${String(lng)})` : null;
  if (label && coords) return `${label} ${coords}`;
  return label || coords || null;
}

const NOTE_IMAGE = /corvel-image:\/\/([0-9a-f]{64})\.([a-z0-9]{1,8})/g;

/** The note with every pool image address turned into a link to its copy beside the notes. */
export function rewriteNoteImages(note: string, fromPath: string): string {
  return note.replace(NOTE_IMAGE, (_m, hash: string, ext: string) =>
    relativeHref(fromPath, `${ATTACHMENTS}/${hash}.${ext}`),
  );
}

/** The pool images a note refers to, each "<hash>.<ext>" once, in order of first appearance. */
export function noteImageRefs(note: string | null): { hash: string; ext: string }[] {
  if (!note) return [];
  const seen = new Set<string>();
  const out: { hash: string; ext: string }[] = [];
  for (const m of note.matchAll(NOTE_IMAGE)) {
    const key = `${m[1]}.${m[2]}`;
    if (seen.has(key)) continue;
    seen.add(key);
    out.push({ hash: m[1], ext: m[2] });
  }
  return out;
}
