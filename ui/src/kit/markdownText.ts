// A note's Markdown as the words a reader sees, for the one-line previews (memo rows, preview
// cards, the palette): emphasis marks go, links and wikilinks leave their text, images and
// embeds leave nothing. Blocks are separated by a blank; white space is left for the caller.

import { Marked, type Token, type TokenizerExtension } from "marked";

interface WikilinkToken {
  type: "wikilink";
  raw: string;
  text: string;
}

/** "[[Target]]" → "Target", "[[Target|shown]]" → "shown", "[[Target#Part]]" → "Target". */
function wikilinkText(inner: string): string {
  const bar = inner.indexOf("|");
  if (bar >= 0) return inner.slice(bar + 1).trim();
  const target = inner.split(/[#^]/)[0].trim();
  return target !== "" ? target : inner.replace(/^[#^]+/, "").trim();
}

const wikilink: TokenizerExtension = {
  name: "wikilink",
  level: "inline",
  start: (src) => {
    const at = src.search(/!?\[\[/);
    return at >= 0 ? at : undefined;
  },
  tokenizer: (src): WikilinkToken | undefined => {
    const m = /^(!?)\[\[([^[\]\n]+)\]\]/.exec(src);
    if (!m) return undefined;
    // An embed ("![[picture.png]]") shows a file, not words.
    return { type: "wikilink", raw: m[0], text: m[1] ? "" : wikilinkText(m[2]) };
  },
};

const lexer = new Marked({ gfm: true, extensions: [wikilink] });

const ENTITIES: Record<string, string> = { amp: "&", lt: "<", gt: ">", quot: '"', apos: "'", nbsp: " " };

function decodeEntities(text: string): string {
  return text.replace(/&(#x[0-9a-f]+|#[0-9]+|[a-z]+);/gi, (whole, name: string) => {
    if (name[0] !== "#") return ENTITIES[name.toLowerCase()] ?? whole;
    const code = name[1] === "x" || name[1] === "X" ? parseInt(name.slice(2), 16) : parseInt(name.slice(1), 10);
    return code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : whole;
  });
}

const BLOCKS = new Set(["heading", "paragraph", "blockquote", "list_item", "code", "html", "hr", "space", "br"]);

function textOf(tokens: readonly Token[] | undefined): string {
  let out = "";
  for (const token of tokens ?? []) out += tokenText(token);
  return out;
}

function tokenText(token: Token): string {
  let text: string;
  switch (token.type) {
    case "image":
    case "checkbox":
    case "def":
    case "hr":
    case "space":
    case "br":
      text = "";
      break;
    case "html":
      // Tags are markup; what stands between them is text.
      text = decodeEntities(token.text.replace(/<[^>]*>/g, token.block ? " " : ""));
      break;
    case "code":
    case "codespan":
    case "escape":
    case "wikilink":
      text = token.text;
      break;
    case "list":
      text = token.items.map((item: Token) => tokenText(item)).join(" ");
      break;
    case "table":
      text = [token.header, ...token.rows]
        .map((row: { tokens: Token[] }[]) => row.map((cell) => textOf(cell.tokens)).join(" "))
        .join(" ");
      break;
    case "text":
      text = "tokens" in token && token.tokens ? textOf(token.tokens) : decodeEntities(token.text);
      break;
    default:
      text = "tokens" in token && token.tokens ? textOf(token.tokens) : "text" in token ? decodeEntities(String(token.text)) : "";
  }
  return BLOCKS.has(token.type) ? `${text} ` : text;
}

/** The words of a note written in Markdown, without its syntax. */
export function markdownText(source: string): string {
  if (source === "") return "";
  return textOf(lexer.lexer(source));
}
