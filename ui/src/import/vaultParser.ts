// Reading one Markdown note of a vault: its front matter (tags, aliases, created), its body
// hashtags and its [[wikilinks]].

export interface ParsedNote {
  body: string;
  tags: string[];
  aliases: string[];
  created: Date | null;
  wikilinkTargets: string[];
}

const KEY_LINE = /^([A-Za-z_][A-Za-z0-9_-]*)\s*:\s*(.*)$/;
const LIST_LINE = /^\s+-\s*(.+)$/;
const HASHTAG = /(?:^|(?<=[\s(]))#([\p{L}\p{Nd}_/-]+)/gu;
const WIKILINK = /(?<!!)\[\[([^[\]]*)\]\]/g;

/** Trim, drop one leading and one trailing quote, one leading "#", trim again. */
function clean(text: string): string {
  let t = text.trim();
  if (t.startsWith('"') || t.startsWith("'")) t = t.slice(1);
  if (t.endsWith('"') || t.endsWith("'")) t = t.slice(0, -1);
  if (t.startsWith("#")) t = t.slice(1);
  return t.trim();
}

function uniqueIgnoringCase(items: readonly string[]): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  for (const item of items) {
    const key = item.toLowerCase();
    if (seen.has(key)) continue;
    seen.add(key);
    out.push(item);
  }
  return out;
}

/** The parts of a nested tag ("a / b/c" → a, b, c). */
export function tagSegments(tag: string): string[] {
  return tag
    .split("/")
    .map((s) => s.trim())
    .filter((s) => s.length > 0);
}

function inlineList(value: string, separator: RegExp): string[] {
  let v = value.trim();
  if (v.startsWith("[")) v = v.slice(1);
  if (v.endsWith("]")) v = v.slice(0, -1);
  return v
    .split(separator)
    .map(clean)
    .filter((s) => s.length > 0);
}

function splitFrontMatter(content: string): { front: string | null; body: string } {
  if (!content.startsWith("---")) return { front: null, body: content };
  const firstBreak = content.indexOf("\n");
  if (firstBreak < 0 || content.slice(0, firstBreak).trim() !== "---") return { front: null, body: content };
  const closing = content.indexOf("\n---", firstBreak);
  if (closing < 0) return { front: null, body: content };
  const front = closing === firstBreak ? "" : content.slice(firstBreak + 1, closing);
  const closingEnd = content.indexOf("\n", closing + 1);
  const body = closingEnd < 0 ? "" : content.slice(closingEnd + 1);
  return { front, body };
}

export function parseVaultNote(content: string): ParsedNote {
  const { front, body } = splitFrontMatter(content);
  const frontTags: string[] = [];
  const aliases: string[] = [];
  let created: Date | null = null;

  if (front !== null) {
    let open: "tags" | "aliases" | null = null;
    for (const line of front.split("\n")) {
      if (open) {
        const item = LIST_LINE.exec(line);
        if (item) {
          const value = clean(item[1]);
          if (value) (open === "tags" ? frontTags : aliases).push(value);
          continue;
        }
      }
      open = null;
      // "." matches no line terminator: a line ending in a carriage return is no key line.
      const key = KEY_LINE.exec(line);
      if (!key) continue;
      const name = key[1].toLowerCase();
      const value = key[2];
      if (name === "tags" || name === "tag") {
        if (value === "") open = "tags";
        else frontTags.push(...inlineList(value, /[\s,]+/));
      } else if (name === "aliases" || name === "alias") {
        if (value === "") open = "aliases";
        else aliases.push(...inlineList(value, /,+/));
      } else if (name === "created") {
        const date = new Date(clean(value));
        if (!Number.isNaN(date.getTime())) created = date;
      }
    }
  }

  const bodyTags: string[] = [];
  for (const match of body.matchAll(HASHTAG)) {
    if (/[^\p{Nd}]/u.test(match[1])) bodyTags.push(match[1]);
  }

  const targets: string[] = [];
  for (const match of body.matchAll(WIKILINK)) {
    const target = match[1].split("|")[0].split("#")[0].split("^")[0].trim();
    if (target) targets.push(target);
  }

  return {
    body,
    tags: uniqueIgnoringCase([...frontTags, ...bodyTags]).filter((t) => tagSegments(t).length > 0),
    aliases: uniqueIgnoringCase(aliases),
    created,
    wikilinkTargets: uniqueIgnoringCase(targets),
  };
}
