// The plain-text query a capture is retrieved by. It only feeds retrieval: the model always
// receives the whole context as JSON.

import type { CapturedContext, PageExtraction } from "../../services/capturedContext";
import { cut } from "./classifierPrompts";

type Lines = string[];

function present(value: unknown): value is string | number {
  if (typeof value === "string") return value !== "";
  return typeof value === "number" && Number.isFinite(value);
}

function add(lines: Lines, label: string, value: unknown, limit?: number, prefix = ""): void {
  if (!present(value)) return;
  const text = String(value);
  lines.push(`${label}: ${prefix}${limit ? cut(text, limit) : text}`);
}

function addList(lines: Lines, label: string, value: unknown): void {
  if (!Array.isArray(value)) return;
  const items = value.filter((v) => present(v)).map(String);
  if (items.length) lines.push(`${label}: ${items.join(", ")}`);
}

function addRating(lines: Lines, e: PageExtraction): void {
  if (!present(e.rating)) return;
  lines.push(`Rating: ${e.rating}${present(e.ratingCount) ? ` (${e.ratingCount} ratings)` : ""}`);
}

type Extractor = (lines: Lines, e: PageExtraction) => void;

const PAGE_LINES: Record<string, Record<string, Extractor> & { "*"?: Extractor }> = {
  youtube: {
    watch: (l, e) => {
      const channels = Array.isArray(e.channels) ? (e.channels as { name?: unknown; handle?: unknown }[]) : [];
      const named = channels.filter((c) => c && present(c.name));
      if (named.length) for (const c of named) l.push(`Channel: ${c.name}${present(c.handle) ? ` (@${c.handle})` : ""}`);
      else add(l, "Channel", e.channel);
      add(l, "Description", e.description, 2000);
    },
    channel: (l, e) => {
      add(l, "Channel", e.channelName);
      add(l, "Channel handle", e.channelHandle, undefined, "@");
      add(l, "Channel description", e.channelDescription);
    },
  },
  twitter: {
    tweet: (l, e) => {
      add(l, "Author", e.authorName);
      add(l, "Handle", e.handle, undefined, "@");
      add(l, "Tweet", e.text);
      add(l, "Posted", e.timestamp);
    },
    profile: (l, e) => {
      add(l, "Name", e.displayName);
      add(l, "Handle", e.handle, undefined, "@");
      add(l, "Bio", e.bio);
    },
  },
  hackernews: {
    story: (l, e) => {
      add(l, "Score", e.score);
      add(l, "Comments", e.commentCount);
      add(l, "Author", e.author);
      add(l, "Site", e.linkedDomain);
      add(l, "Text", e.text, 2000);
    },
    comment: (l, e) => {
      add(l, "Author", e.author);
      add(l, "Comment", e.text);
    },
  },
  wikipedia: {
    article: (l, e) => {
      add(l, "Language", e.language);
      add(l, "Last modified", e.lastModified);
      add(l, "Description", e.description);
      add(l, "Page text", e.bodyText, 2000);
    },
  },
  github: {
    repo: (l, e) => {
      add(l, "Repo", e.repoFullName);
      add(l, "Description", e.description);
      add(l, "Language", e.primaryLanguage);
      addList(l, "Topics", e.topics);
      add(l, "Stars", e.stars);
      add(l, "Forks", e.forks);
      add(l, "Page text", e.bodyText, 2000);
    },
    "*": (l, e) => {
      if (e.pageKind === "other") return;
      add(l, "Repo", e.repoFullName);
      add(l, "Number", e.number, undefined, "#");
      add(l, "Status", e.status);
      addList(l, "Labels", e.labels);
      addList(l, "Assignees", e.assignees);
      add(l, "Page text", e.bodyText, 2000);
    },
  },
  amazon: {
    product: (l, e) => {
      add(l, "Title", e.title);
      if (present(e.price)) l.push(`Price: ${present(e.currency) ? `${e.currency} ` : ""}${e.price}`);
      addRating(l, e);
      add(l, "ASIN", e.asin);
      add(l, "Brand", e.brand);
      add(l, "Page text", e.bodyText, 2000);
    },
  },
  producthunt: {
    product: (l, e) => {
      add(l, "Name", e.name);
      add(l, "Tagline", e.tagline);
      add(l, "Upvotes", e.upvotes);
      add(l, "Maker", e.maker);
      addList(l, "Topics", e.topics);
      add(l, "Page text", e.bodyText, 2000);
    },
  },
  reddit: {
    post: (l, e) => {
      add(l, "Subreddit", e.subreddit, undefined, "r/");
      add(l, "Author", e.author);
      add(l, "Upvotes", e.upvotes);
      add(l, "Comments", e.commentCount);
      add(l, "Description", e.description);
      add(l, "Page text", e.body, 2000);
    },
    subreddit: (l, e) => {
      add(l, "Subreddit", e.subreddit, undefined, "r/");
      add(l, "Description", e.description);
      add(l, "Subscribers", e.subscribers);
      add(l, "Page text", e.bodyText, 2000);
    },
  },
  imdb: {
    title: (l, e) => {
      add(l, "Type", e.contentType);
      add(l, "Year", e.year);
      add(l, "Director", e.director);
      addRating(l, e);
      add(l, "Runtime", e.runtime);
      add(l, "Description", e.description, 2000);
    },
  },
  instagram: {
    reel: (l, e) => instagramPost(l, e, true),
    post: (l, e) => instagramPost(l, e, false),
    profile: (l, e) => {
      add(l, "Username", e.username, undefined, "@");
      add(l, "Name", e.fullName);
      add(l, "Followers", e.followers);
      add(l, "Following", e.following);
      add(l, "Posts", e.posts);
      add(l, "Bio", e.bio);
    },
  },
  generic: {
    "*": (l, e) => {
      add(l, "Site", e.siteName);
      add(l, "Description", e.description);
      add(l, "Selection", e.selection);
      add(l, "Page text", e.bodyText, 2000);
    },
  },
};

function instagramPost(l: Lines, e: PageExtraction, reel: boolean): void {
  if (reel) l.push("Instagram reel");
  add(l, "Author", e.username, undefined, "@");
  add(l, "Name", e.fullName);
  add(l, "Likes", e.likes);
  add(l, "Comments", e.commentCount);
  add(l, "Posted", e.postedAt);
  add(l, "Caption", e.caption, 2000);
}

function extractionLines(lines: Lines, extraction: PageExtraction | undefined): void {
  if (!extraction || typeof extraction !== "object") return;
  const table = PAGE_LINES[extraction.kind];
  if (!table || !Object.hasOwn(PAGE_LINES, extraction.kind)) return;
  const pageKind = typeof extraction.pageKind === "string" ? extraction.pageKind : "";
  const run = (Object.hasOwn(table, pageKind) ? table[pageKind] : undefined) ?? table["*"];
  run?.(lines, extraction);
}

export function contextSummary(context: CapturedContext): string {
  const l: Lines = [];
  switch (context.kind) {
    case "self":
      return "";
    case "error":
      add(l, "Capture error", context.message);
      break;
    case "app":
      add(l, "App", context.appName);
      add(l, "Window", context.windowTitle);
      add(l, "Selection", context.selectedText);
      add(l, "Document", context.document?.name);
      add(l, "Path", context.document?.path);
      add(l, "Document text", context.pdfText, 2000);
      break;
    case "now-playing": {
      const t = context.track ?? {};
      add(l, "App", context.appName);
      add(l, "Track", t.name);
      add(l, "Artist", t.artist);
      add(l, "Album", t.album);
      add(l, "Composer", t.composer);
      add(l, "Genre", t.genre);
      add(l, "Year", t.releaseYear);
      break;
    }
    case "note":
      add(l, "App", context.appName);
      add(l, "Note", context.title);
      add(l, "Folder", context.folder);
      addList(l, "Tags", context.tags);
      add(l, "Created", context.createdAt);
      add(l, "Updated", context.modifiedAt);
      add(l, "Note text", context.body);
      break;
    case "mail":
      add(l, "App", context.appName);
      add(l, "Subject", context.subject);
      add(l, "From", context.sender);
      add(l, "To", context.recipient);
      add(l, "Date", context.dateReceived);
      add(l, "Message", context.body, 2000);
      break;
    case "browser-tab":
      add(l, "App", context.appName);
      add(l, "Title", context.title);
      add(l, "URL", context.url);
      add(l, "Document text", context.pdfText, 2000);
      extractionLines(l, context.extraction);
      break;
  }
  return l.join("\n");
}
