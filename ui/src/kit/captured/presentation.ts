// What a context card shows, worked out from a captured context (or from none while the host
// is still reading). Pure: the panel, and later the queue, read the same mapping.

import type { CapturedContext, PageExtraction } from "../../services/capturedContext";
import { CARD, FIELD_LABELS, isNoPortReason, OTHER_FIELD_LABEL } from "./texts";

export type Tone = "loading" | "error" | "self" | "normal";
export type Glyph = "globe" | "play" | "x" | "disc" | "file" | "note" | "envelope" | "self" | "alert";

export interface Line {
  text: string;
  testId?: string;
}
export interface Chip {
  label: string;
  testId?: string;
}

export interface Presentation {
  tone: Tone;
  extractor: string | null;
  app: string | null;
  accent: string;
  hue: number;
  glyph: Glyph;
  title: string;
  titleTestId: string;
  subtitle: Line | null;
  chips: Chip[];
  image: string | null;
  imageLabel: string | null;
  warning: string | null;
  /** Lines the warning may take: two for a failure's own reason, which tells what to do. */
  warningLines: 1 | 2;
}

type PaletteKey =
  | "browser" | "youtube" | "twitter" | "hackernews" | "wikipedia" | "github" | "amazon" | "producthunt"
  | "reddit" | "imdb" | "instagram" | "spotify" | "music" | "app" | "note" | "mail" | "self" | "error";

const PALETTE: Record<PaletteKey, { accent: string; hue: number; glyph: Glyph }> = {
  browser: { accent: "oklch(0.66 0.17 245)", hue: 245, glyph: "globe" },
  youtube: { accent: "oklch(0.64 0.22 25)", hue: 26, glyph: "play" },
  twitter: { accent: "oklch(0.47 0.02 265)", hue: 265, glyph: "x" },
  hackernews: { accent: "oklch(0.68 0.18 50)", hue: 50, glyph: "globe" },
  wikipedia: { accent: "oklch(0.55 0.02 260)", hue: 260, glyph: "globe" },
  github: { accent: "oklch(0.45 0.02 270)", hue: 270, glyph: "globe" },
  amazon: { accent: "oklch(0.78 0.15 75)", hue: 75, glyph: "globe" },
  producthunt: { accent: "oklch(0.66 0.20 25)", hue: 25, glyph: "globe" },
  reddit: { accent: "oklch(0.64 0.21 35)", hue: 35, glyph: "globe" },
  imdb: { accent: "oklch(0.80 0.15 90)", hue: 90, glyph: "globe" },
  instagram: { accent: "oklch(0.62 0.21 350)", hue: 350, glyph: "globe" },
  spotify: { accent: "oklch(0.72 0.16 158)", hue: 158, glyph: "disc" },
  music: { accent: "oklch(0.66 0.19 5)", hue: 5, glyph: "disc" },
  app: { accent: "oklch(0.670 0.17 270)", hue: 270, glyph: "file" },
  note: { accent: "oklch(0.78 0.15 70)", hue: 70, glyph: "note" },
  mail: { accent: "oklch(0.66 0.17 245)", hue: 245, glyph: "envelope" },
  self: { accent: "oklch(0.62 0.02 255)", hue: 255, glyph: "self" },
  error: { accent: "oklch(0.80 0.13 75)", hue: 75, glyph: "alert" },
};

/** The pill of each site extractor, with the palette it uses. */
const SITES: Record<string, { pill: string; palette: PaletteKey }> = {
  youtube: { pill: "YouTube", palette: "youtube" },
  twitter: { pill: "X", palette: "twitter" },
  hackernews: { pill: "Hacker News", palette: "hackernews" },
  wikipedia: { pill: "Wikipedia", palette: "wikipedia" },
  github: { pill: "GitHub", palette: "github" },
  amazon: { pill: "Amazon", palette: "amazon" },
  producthunt: { pill: "Product Hunt", palette: "producthunt" },
  reddit: { pill: "Reddit", palette: "reddit" },
  imdb: { pill: "IMDb", palette: "imdb" },
  instagram: { pill: "Instagram", palette: "instagram" },
};

// ---------------------------------------------------------------------------------------------
// Shared rules

/** A value worth showing as text: a non-empty text, or a number in plain decimal (0 included). */
export function shown(value: unknown): string | null {
  if (typeof value === "string") return value === "" ? null : value;
  if (typeof value === "number" && Number.isFinite(value)) return String(value);
  return null;
}

/** The first value worth showing. */
function first(...values: unknown[]): string | null {
  for (const v of values) {
    const s = shown(v);
    if (s !== null) return s;
  }
  return null;
}

/** A template around a value, or nothing when the value is absent. */
function around(prefix: string, value: unknown, suffix = ""): string | null {
  const s = shown(value);
  return s === null ? null : `${prefix}${s}${suffix}`;
}

export function cut(text: unknown, n: number): string | null {
  const s = shown(text);
  if (s === null) return null;
  return s.length <= n ? s : `${s.slice(0, n - 1)}…`;
}

export function host(address: unknown): string | null {
  const s = shown(address);
  if (s === null) return null;
  try {
    const name = new URL(s).hostname;
    return name.startsWith("www.") ? name.slice(4) : name;
  } catch {
    return s;
  }
}

/** Only addresses of pictures a page may show: web and inline images, never scripts or files. */
export function picture(value: unknown): string | null {
  if (typeof value !== "string") return null;
  const trimmed = value.trim();
  return /^(https?:\/\/|data:image\/)/i.test(trimmed) ? trimmed : null;
}

export function clock(seconds: number): string {
  const m = Math.floor(seconds / 60);
  const s = seconds % 60;
  return `${m}:${String(s).padStart(2, "0")}`;
}

export function duration(ms: number): string {
  return clock(Math.round(ms / 1000));
}

/** Joins labels as a sentence does: "a", "a and b", "a, b, and c". */
function joinLabels(labels: string[]): string {
  if (labels.length <= 2) return labels.join(" and ");
  return `${labels.slice(0, -1).join(", ")}, and ${labels[labels.length - 1]}`;
}

export function warningText(warnings: unknown): string | null {
  if (!Array.isArray(warnings) || warnings.length === 0) return null;
  const labels: string[] = [];
  for (const w of warnings) {
    const field = w && typeof w === "object" ? (w as { field?: unknown }).field : undefined;
    const label = (typeof field === "string" && Object.hasOwn(FIELD_LABELS, field) && FIELD_LABELS[field]) || OTHER_FIELD_LABEL;
    if (!labels.includes(label)) labels.push(label);
  }
  return CARD.fieldWarning(joinLabels(labels));
}

function chips(...entries: [unknown, string?][]): Chip[] {
  const out: Chip[] = [];
  for (const [value, testId] of entries) {
    const label = shown(value);
    if (label !== null) out.push(testId ? { label, testId } : { label });
  }
  return out;
}

function line(text: string | null, testId?: string): Line | null {
  if (text === null) return null;
  return testId ? { text, testId } : { text };
}

function joined(sep: string, ...parts: (string | null)[]): string | null {
  const present = parts.filter((p): p is string => p !== null);
  return present.length ? present.join(sep) : null;
}

function base(tone: Tone, palette: PaletteKey, title: string, titleTestId: string): Presentation {
  return {
    tone,
    extractor: null,
    app: null,
    ...PALETTE[palette],
    title,
    titleTestId,
    subtitle: null,
    chips: [],
    image: null,
    imageLabel: null,
    warning: null,
    warningLines: 1,
  };
}

// ---------------------------------------------------------------------------------------------
// By kind

export function present(context: CapturedContext | null): Presentation {
  if (context === null) return base("loading", "self", CARD.grabbing, "capture-title");
  switch (context.kind) {
    case "error":
      return { ...base("error", "error", CARD.errorTitle, "capture-title"), warning: shown(context.message) };
    case "self":
      return {
        ...base("self", "self", CARD.selfTitle, "capture-title"),
        app: shown(context.appName),
        subtitle: { text: CARD.selfSubtitle },
      };
    case "now-playing": {
      const t = context.track ?? {};
      const spotify = context.source === "spotify";
      return {
        ...base("normal", spotify ? "spotify" : "music", first(t.name) ?? CARD.unknownTrack, "capture-now-playing-title"),
        extractor: spotify ? "Spotify" : "Music",
        app: shown(context.appName),
        subtitle: line(joined(" · ", shown(t.artist), shown(t.album)), "capture-now-playing-meta"),
        chips: chips(
          [typeof t.durationMs === "number" ? duration(t.durationMs) : null],
          [t.genre, "capture-now-playing-genre"],
          [t.releaseYear, "capture-now-playing-year"],
        ),
        image: picture(t.artworkUrl),
      };
    }
    case "note":
      return {
        ...base("normal", "note", first(context.title) ?? CARD.untitledNote, "capture-note-title"),
        extractor: "Note",
        app: shown(context.appName),
        subtitle: context.locked ? null : line(cut(context.body, 120), "capture-note-body"),
        chips: chips([context.locked ? CARD.locked : null, "capture-note-locked"], [context.folder, "capture-note-folder"]),
      };
    case "mail": {
      const sender = shown(context.sender);
      return {
        ...base("normal", "mail", first(context.subject) ?? CARD.noSubject, "capture-mail-subject"),
        extractor: "Mail",
        app: shown(context.appName),
        subtitle: sender !== null ? line(sender, "capture-mail-sender") : line(cut(context.body, 120), "capture-mail-body"),
        chips: chips([around("To ", context.recipient), "capture-mail-recipient"]),
      };
    }
    case "app":
      return presentApp(context);
    case "browser-tab":
      return presentBrowser(context);
  }
  return base("error", "error", CARD.errorTitle, "capture-title");
}

function presentApp(context: Extract<CapturedContext, { kind: "app" }>): Presentation {
  const appName = shown(context.appName);
  const documentName = first(context.document?.name, context.document?.path);
  const title = first(context.windowTitle, documentName, appName) ?? "";
  const documentChip = documentName !== null && documentName !== title ? documentName : null;
  const selection = cut(context.selectedText, 110);
  const pdf = cut(context.pdfText, 120);
  let subtitle: Line | null = null;
  let chipList: Chip[] = [];
  if (selection !== null) {
    subtitle = { text: `“${selection}”`, testId: "capture-app-selection" };
    chipList = chips([documentChip, "capture-app-document"]);
  } else if (pdf !== null) {
    subtitle = { text: pdf, testId: "capture-app-pdf-text" };
    chipList = chips([documentChip, "capture-app-document"]);
  } else {
    subtitle = line(documentChip, "capture-app-document");
  }
  return {
    ...base("normal", "app", title, "capture-app-window-title"),
    extractor: "App",
    app: title === appName ? null : appName,
    subtitle,
    chips: chipList,
  };
}

/** What each site's page kinds show: title, subtitle, chips and picture. */
interface SiteFace {
  title: string;
  subtitle?: Line | null;
  chips?: Chip[];
  image?: string | null;
}

function presentBrowser(context: Extract<CapturedContext, { kind: "browser-tab" }>): Presentation {
  const x: PageExtraction = context.extraction ?? { kind: "failed" };
  const tab = shown(context.title);
  const address = shown(context.url);
  const browser = (title: string): Presentation => ({
    ...base("normal", "browser", title, "capture-browser-title"),
    extractor: "Browser",
    app: shown(context.appName),
  });

  if (x.kind === "failed") {
    const card = browser(first(tab, address) ?? CARD.untitledPage);
    // A browser without a debugging port gave nothing of its page: the generic "the rest was
    // captured" would hide the one thing that makes the next capture work.
    const reason = shown(x.reason);
    const ownReason = (tab === null && address === null) || (reason !== null && isNoPortReason(reason));
    const warning = ownReason ? reason : CARD.genericWarning;
    return { ...card, subtitle: line(host(address)), warning, warningLines: ownReason ? 2 : 1 };
  }

  let face: SiteFace;
  let palette: PaletteKey = "browser";
  let pill = "Browser";
  if (x.kind === "generic") {
    face = {
      title: first(tab, x.title, address) ?? CARD.untitledPage,
      subtitle: line(first(x.siteName) ?? host(address)),
      chips: schemaTypes(x.structuredData).map((label) => ({ label })),
      image: picture(x.image),
    };
  } else {
    const site = SITES[x.kind];
    if (!site) {
      face = { title: first(tab, address) ?? CARD.untitledPage, subtitle: line(host(address)) };
    } else {
      palette = site.palette;
      pill = site.pill;
      face = siteFace(x, tab, address) ?? {
        title: first(tab, address) ?? (x.kind === "youtube" ? "(youtube)" : `(${site.pill})`),
        subtitle: line(host(address)),
      };
    }
  }
  const warning = warningText(x.warnings);
  return {
    ...base("normal", palette, face.title, "capture-browser-title"),
    extractor: pill,
    app: shown(context.appName),
    subtitle: face.subtitle ?? null,
    chips: warning !== null ? [] : (face.chips ?? []),
    image: face.image ?? null,
    warning,
  };
}

/** Up to three distinct "@type" values of the page's structured data, in order of appearance. */
function schemaTypes(data: unknown): string[] {
  const out: string[] = [];
  if (!Array.isArray(data)) return out;
  for (const entry of data) {
    const t = entry && typeof entry === "object" ? (entry as Record<string, unknown>)["@type"] : undefined;
    for (const v of Array.isArray(t) ? t : [t]) {
      if (typeof v === "string" && v !== "" && !out.includes(v) && out.length < 3) out.push(v);
    }
  }
  return out;
}

/** The first element of a list, as text (a label may come as a record with a name). */
function firstOf(list: unknown): unknown {
  if (!Array.isArray(list) || list.length === 0) return null;
  const v = list[0];
  if (v && typeof v === "object" && "name" in v) return (v as { name: unknown }).name;
  return v;
}

function siteFace(x: PageExtraction, tab: string | null, address: string | null): SiteFace | null {
  const pk = x.pageKind;
  const handle = around("@", x.handle);
  const username = around("@", x.username);
  switch (`${x.kind}/${pk}`) {
    case "youtube/watch":
      return {
        title: first(x.title, tab) ?? "(untitled video)",
        subtitle: line(shown(x.channel)),
        chips: chips([typeof x.timestampSeconds === "number" ? `@ ${clock(Math.floor(x.timestampSeconds))}` : null]),
        image: picture(x.thumbnailUrl),
      };
    case "youtube/channel":
      return {
        title: first(x.channelName, tab) ?? "(channel)",
        subtitle: line(around("@", x.channelHandle) ?? shown(x.channelId)),
      };
    case "twitter/tweet":
      return {
        title: first(x.authorName, handle) ?? "(tweet)",
        subtitle: line(cut(x.text, 140) ?? handle),
        image: picture(firstOf(x.images)),
      };
    case "twitter/profile":
      return {
        title: first(x.displayName, handle, tab) ?? "(profile)",
        subtitle: line(handle ?? cut(x.bio, 140)),
        image: picture(x.avatarUrl),
      };
    case "hackernews/story":
      return {
        title: first(x.title, tab) ?? "(story)",
        subtitle: line(joined(" · ", shown(x.linkedDomain), around("by ", x.author))),
        chips: chips(
          [around("", x.score, " points"), "capture-hackernews-score"],
          [around("", x.commentCount, " comments"), "capture-hackernews-comments"],
        ),
      };
    case "hackernews/comment":
      return { title: first(around("", x.author, " on Hacker News"), tab) ?? "(comment)", subtitle: line(cut(x.text, 140)) };
    case "wikipedia/article":
      return {
        title: first(x.title, tab, address) ?? "(article)",
        subtitle: line(first(x.language) ?? cut(x.description, 140) ?? host(address)),
        chips: chips([x.lastModified]),
        image: picture(x.image),
      };
    case "github/repo":
      return {
        title: first(x.repoFullName, x.repo, tab, address) ?? "(GitHub)",
        subtitle: line(cut(x.description, 140) ?? shown(x.primaryLanguage) ?? host(address)),
        chips: chips([around("★ ", x.stars), "capture-github-stars"], [x.primaryLanguage, "capture-github-language"]),
      };
    case "github/issue":
    case "github/pull":
    case "github/discussion": {
      const repo = shown(x.repoFullName);
      const number = shown(x.number);
      return {
        title: first(x.title, tab, address) ?? "(GitHub)",
        subtitle: line(repo !== null && number !== null ? `${repo} #${number}` : (repo ?? host(address))),
        chips: chips([x.status, "capture-github-status"], [firstOf(x.labels), "capture-github-label"]),
      };
    }
    case "amazon/product": {
      const price = shown(x.price);
      const currency = shown(x.currency);
      return {
        title: first(x.title, tab, address) ?? "(product)",
        subtitle: line(price !== null ? (currency !== null ? `${currency} ${price}` : price) : shown(x.brand)),
        chips: chips([rating(x.rating, x.ratingCount, ""), "capture-amazon-rating"]),
        image: picture(x.image),
      };
    }
    case "producthunt/product":
      return {
        title: first(x.name, tab) ?? "(product)",
        subtitle: line(cut(x.tagline, 140)),
        chips: chips([around("▲ ", x.upvotes), "capture-producthunt-upvotes"], [shown(x.maker) ?? firstOf([x.maker]), "capture-producthunt-maker"]),
        image: picture(x.image),
      };
    case "reddit/post":
      return {
        title: first(x.title, tab, address) ?? "(reddit post)",
        subtitle: line(joined(" · ", around("r/", x.subreddit), shown(x.author))),
        chips: chips([around("", x.upvotes, " upvotes")], [around("", x.commentCount, " comments")]),
      };
    case "reddit/subreddit":
      return {
        title: first(around("r/", x.subreddit), x.title, tab, address) ?? "(subreddit)",
        subtitle: line(cut(x.description, 140) ?? host(address)),
        chips: chips([around("", x.subscribers, " subscribers"), "capture-reddit-subscribers"]),
      };
    case "imdb/title":
      return {
        title: first(x.title, tab, address) ?? "(title)",
        subtitle: line(around("Directed by ", x.director) ?? cut(x.description, 140) ?? host(address)),
        chips: chips([rating(x.rating, x.ratingCount, "★ "), "capture-imdb-rating"], [x.runtime, "capture-imdb-runtime"], [x.year, "capture-imdb-year"]),
        image: picture(x.image),
      };
    case "instagram/reel":
    case "instagram/post": {
      const title = first(x.fullName, username) ?? (pk === "reel" ? "(reel)" : "(post)");
      return {
        title,
        subtitle: line(cut(x.caption, 140) ?? (username !== null && username !== title ? username : null)),
        chips: chips(
          [pk === "reel" ? "Reel" : null, "capture-instagram-reel"],
          [around("", x.likes, " likes"), "capture-instagram-likes"],
          [around("", x.commentCount, " comments")],
        ),
        image: picture(x.image),
      };
    }
    case "instagram/profile":
      return {
        title: first(x.fullName, username, tab) ?? "(profile)",
        subtitle: line((shown(x.fullName) !== null ? username : null) ?? cut(x.bio, 140)),
        chips: chips([around("", x.followers, " followers"), "capture-instagram-followers"]),
        image: picture(x.avatarUrl),
      };
  }
  return null;
}

function rating(value: unknown, count: unknown, prefix: string): string | null {
  const r = shown(value);
  if (r === null) return null;
  const c = shown(count);
  return `${prefix}${r}${c !== null ? ` (${c})` : ""}`;
}
