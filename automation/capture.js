// The capture orchestrator: finds the application in front, reads it one way per kind of
// application and evaluates to one JSON record, the captured context. Every read is guarded:
// what cannot be read is null, a failed extraction with a reason the user can act on, or the
// plain "app" record.

const YOUTUBE_EXTRACTOR = __YOUTUBE_EXTRACTOR_JSON__;
const TWITTER_EXTRACTOR = __TWITTER_EXTRACTOR_JSON__;
const HACKERNEWS_EXTRACTOR = __HACKERNEWS_EXTRACTOR_JSON__;
const WIKIPEDIA_EXTRACTOR = __WIKIPEDIA_EXTRACTOR_JSON__;
const GITHUB_EXTRACTOR = __GITHUB_EXTRACTOR_JSON__;
const AMAZON_EXTRACTOR = __AMAZON_EXTRACTOR_JSON__;
const PRODUCTHUNT_EXTRACTOR = __PRODUCTHUNT_EXTRACTOR_JSON__;
const REDDIT_EXTRACTOR = __REDDIT_EXTRACTOR_JSON__;
const IMDB_EXTRACTOR = __IMDB_EXTRACTOR_JSON__;
const INSTAGRAM_EXTRACTOR = __INSTAGRAM_EXTRACTOR_JSON__;
const GENERIC_EXTRACTOR = __GENERIC_EXTRACTOR_JSON__;

const EXTRACTORS = {
  youtube: YOUTUBE_EXTRACTOR,
  twitter: TWITTER_EXTRACTOR,
  hackernews: HACKERNEWS_EXTRACTOR,
  wikipedia: WIKIPEDIA_EXTRACTOR,
  github: GITHUB_EXTRACTOR,
  amazon: AMAZON_EXTRACTOR,
  producthunt: PRODUCTHUNT_EXTRACTOR,
  reddit: REDDIT_EXTRACTOR,
  imdb: IMDB_EXTRACTOR,
  instagram: INSTAGRAM_EXTRACTOR,
  generic: GENERIC_EXTRACTOR,
};

const SELF_NAMES = ["Quenlow", "Quenlow Dev", "quenlow", "quenlow-dev", "corvel", "Corvel", "corvel-dev"];

const CHROMIUM_BROWSERS = [
  "Comet", "Google Chrome", "Google\u00a0Chrome", "Google Chrome Dev", "Google Chrome Canary",
  "Google Chrome Beta", "Microsoft Edge", "Microsoft Edge Dev", "Microsoft Edge Canary",
  "Microsoft Edge Beta", "Opera", "Brave Browser", "Brave Browser Nightly", "Chromium",
  "Tor Browser", "Sidekick", "Vivaldi",
];
const ARC_BROWSERS = ["Arc", "SigmaOS"];
const ORION_BROWSERS = ["Orion", "Orion RC"];
const SAFARI_BROWSERS = ["Safari", "Safari Technology Preview"];
const UNSUPPORTED_BROWSERS = ["Firefox", "Firefox Developer Edition", "Firefox Nightly", "LibreWolf", "Zen Browser"];

const TWITTER_RESERVED = [
  "home", "explore", "notifications", "messages", "i", "settings", "compose", "search", "hashtag",
  "intent", "login", "logout", "signup", "account", "tos", "privacy", "about", "bookmarks", "lists",
  "communities", "jobs", "topics", "share", "status",
];
const GITHUB_RESERVED = [
  "features", "pricing", "settings", "marketplace", "explore", "topics", "orgs", "sponsors",
  "notifications", "about", "login", "logout", "join", "new", "codespaces", "issues", "pulls",
  "dashboard", "search", "apps", "contact", "site", "security", "enterprise", "team", "collections",
  "trending", "events", "stars", "watching", "readme", "customer-stories", "git", "dependabot",
];
const INSTAGRAM_RESERVED = [
  "p", "reel", "reels", "tv", "igtv", "stories", "explore", "accounts", "direct", "about", "developer",
  "developers", "legal", "directory", "api", "graphql", "challenge", "session", "static", "emails",
  "notifications", "your_activity", "archive", "settings", "oauth", "web", "invites", "lite", "ar",
  "blog", "business", "creators", "help", "press", "privacy", "terms", "topics", "locations", "s",
  "share", "login", "logout", "signup", "download", "guides", "shopping", "shop", "nametag", "qr",
];

// Host names of the routed services.
const HOSTS = {
  youtubeShort: "youtu.be",
  youtube: "youtube.com",
  twitter: ["twitter.com", "x.com"],
  hackernews: "news.ycombinator.com",
  wikipedia: "wikipedia.org",
  github: "github.com",
  producthunt: "producthunt.com",
  reddit: "reddit.com",
  imdb: "imdb.com",
  instagram: "instagram.com",
};

function guard(read) {
  try {
    const v = read();
    return v === undefined ? null : v;
  } catch (e) {
    return null;
  }
}

function textOrNull(v) {
  return typeof v === "string" ? v : null;
}

function isoOrNull(d) {
  if (d === null || d === undefined) return null;
  try {
    const date = d instanceof Date ? d : new Date(d);
    return isNaN(date.getTime()) ? null : date.toISOString();
  } catch (e) {
    return null;
  }
}

// ---- routing ----

function hostAndPath(url) {
  const m = /^[a-z][a-z0-9+.-]*:\/\/([^/?#]*)([^?#]*)/i.exec(url || "");
  if (!m) return null;
  let authority = m[1];
  const at = authority.lastIndexOf("@");
  if (at >= 0) authority = authority.slice(at + 1);
  const colon = authority.indexOf(":");
  if (colon >= 0) authority = authority.slice(0, colon);
  const host = authority.toLowerCase();
  if (!host) return null;
  return { host, path: m[2] || "/" };
}

function onDomain(host, domain) {
  return host === domain || host.endsWith("." + domain);
}

function routeExtractor(url) {
  const hp = hostAndPath(url);
  if (!hp) return "generic";
  const { host, path } = hp;
  if (host === HOSTS.youtubeShort) return "youtube";
  if (onDomain(host, HOSTS.youtube) &&
      (path === "/watch" || /^\/(shorts\/|embed\/|@|channel\/|c\/|user\/)/.test(path))) return "youtube";
  if (HOSTS.twitter.some((d) => onDomain(host, d))) {
    if (/^\/[^/]+\/status\/\d/.test(path)) return "twitter";
    const m = /^\/([A-Za-z0-9_]{1,15})(?:\/(?:with_replies|media|likes|highlights|following|followers|superfollows|affiliates)\/?)?$/.exec(path);
    if (m && !TWITTER_RESERVED.includes(m[1].toLowerCase())) return "twitter";
  }
  if (host === HOSTS.hackernews && path.startsWith("/item")) return "hackernews";
  if (onDomain(host, HOSTS.wikipedia) && path.startsWith("/wiki/")) return "wikipedia";
  if (host === HOSTS.github) {
    if (/^\/[^/]+\/[^/]+\/(issues|pull|discussions)\/\d/.test(path)) return "github";
    const m = /^\/([^/]+)\/([^/]+)$/.exec(path);
    if (m && !GITHUB_RESERVED.includes(m[1].toLowerCase())) return "github";
  }
  if (/(^|\.)amazon\.[a-z.]{2,}$/.test(host) && /\/(dp|gp\/product)\/[A-Za-z0-9]{10}(\/|$)/.test(path)) return "amazon";
  if (onDomain(host, HOSTS.producthunt) && /^\/(products|posts)\/[^/]/.test(path)) return "producthunt";
  if (onDomain(host, HOSTS.reddit) && /^\/r\/[^/]/.test(path)) return "reddit";
  if (onDomain(host, HOSTS.imdb) && /^\/title\/tt\d/.test(path)) return "imdb";
  if (onDomain(host, HOSTS.instagram)) {
    if (/^\/(p|reel|reels|tv)\/[A-Za-z0-9_-]/.test(path)) return "instagram";
    const m = /^\/([A-Za-z0-9._]{1,30})(?:\/(?:reels|tagged|saved|followers|following|highlights))?\/?$/.exec(path);
    if (m && !INSTAGRAM_RESERVED.includes(m[1].toLowerCase())) return "instagram";
  }
  return "generic";
}

// ---- extraction ----

function wrapExtractor(source) {
  return "(() => { try { return JSON.stringify((function(){ " + source +
    " })()); } catch (e) { return JSON.stringify({ __extractorError: { message: String(e && e.message || e) } }); } })()";
}

function failed(extractor, reason) {
  return { kind: "failed", extractor, reason };
}

function parseExtraction(name, answer) {
  if (typeof answer !== "string" || answer === "") {
    return failed(name, "extractor returned a non-string value (got " + (answer === null ? "null" : typeof answer) + ")");
  }
  let value;
  try {
    value = JSON.parse(answer);
  } catch (e) {
    return failed(name, "invalid JSON: " + e.message);
  }
  if (typeof value === "string") {
    try {
      value = JSON.parse(value);
    } catch (e) {
      return failed(name, "unable to unwrap doubly-encoded JSON: " + e.message);
    }
  }
  if (value === null || typeof value !== "object" || Array.isArray(value)) {
    const raw = answer.length > 200 ? answer.slice(0, 200) + "\u2026" : answer;
    return failed(name, "extractor returned unexpected payload: " + raw);
  }
  if (value.__extractorError) return failed(name, String(value.__extractorError.message));
  // The extractor's name is written last: a page cannot pass itself off as another kind.
  const out = Object.assign({ kind: name }, value);
  out.kind = name;
  if (!Array.isArray(out.warnings)) out.warnings = [];
  return out;
}

function scriptsOffReason(appName, family) {
  if (family === "chromium" || family === "arc") {
    // On Linux a page can be read only through the browser's debugging port.
    return appName + " has no debugging port open. Quit it and start it again with --remote-debugging-port=9222, then capture again.";
  }
  const option = "\"Allow JavaScript from Apple Events\"";
  const head = "JavaScript automation is turned off in " + appName + ". ";
  if (family === "safari") {
    return head + "Turn on the Develop menu (" + appName + " → Settings → Advanced), then enable Develop → " + option + ".";
  }
  return head + "Enable " + option + " (or the equivalent) in the browser's developer settings.";
}

function failureReason(appName, family, message) {
  if (/JavaScript from Apple Events|JavaScript through AppleScript|remote-debugging-port/.test(message)) {
    return scriptsOffReason(appName, family);
  }
  if (/not authorized|-1743/.test(message)) {
    return "Quenlow isn't allowed to control " + appName + ". Check that " + appName +
      " runs as your user and accepts connections on its debugging port, then capture again.";
  }
  return message;
}

// ---- browsers ----

function browserFamily(appName) {
  if (CHROMIUM_BROWSERS.includes(appName)) return "chromium";
  if (ARC_BROWSERS.includes(appName)) return "arc";
  if (ORION_BROWSERS.includes(appName)) return "orion";
  if (SAFARI_BROWSERS.includes(appName)) return "safari";
  if (UNSUPPORTED_BROWSERS.includes(appName)) return "unsupported";
  return null;
}

function readBrowser(appName, family) {
  if (family === "unsupported") {
    return {
      kind: "browser-tab", appName, url: null, title: null,
      extraction: failed("unknown", "Quenlow can't read tabs in " + appName +
        " — it offers no automation interface on Linux. Use a Chromium-based browser (Chromium, Chrome, Edge, Brave, Vivaldi…) started with --remote-debugging-port to capture web pages."),
    };
  }
  const app = Application(appName);
  if (app.windows.length === 0) return { kind: "error", message: "No window in " + appName };
  const win = app.windows[0];
  let tab;
  if (family === "chromium") tab = win.activeTab();
  else if (family === "arc") tab = win.activeTab;
  else if (family === "orion") tab = win.currentTab();
  else tab = win.currentTab;
  const url = textOrNull(guard(() => tab.url()));
  const titleRead = family === "chromium" || family === "arc" ? () => tab.title() : () => tab.name();
  const title = textOrNull(guard(titleRead));
  const name = routeExtractor(url);
  const script = wrapExtractor(EXTRACTORS[name]);
  let extraction;
  try {
    let answer;
    if (family === "chromium" || family === "arc") answer = tab.execute({ javascript: script });
    else if (family === "orion") answer = app.doJavaScript(script, { in: tab });
    else answer = app.doJavaScript(script, { in: tab });
    extraction = parseExtraction(name, answer === undefined ? null : answer);
  } catch (e) {
    extraction = failed(name, failureReason(appName, family, String(e && e.message || e)));
  }
  return { kind: "browser-tab", appName, url, title, extraction };
}

// ---- native applications ----

function bodyCap(text) {
  if (typeof text !== "string") return null;
  let t = text.replace(/[ \t\f\v]+/g, " ").replace(/\n{3,}/g, "\n\n").trim();
  if (t === "") return null;
  if (t.length > 6000) t = t.slice(0, 6000) + "\u2026";
  return t;
}

function htmlToText(html) {
  if (typeof html !== "string") return null;
  const t = html
    .replace(/<\s*br\s*\/?\s*>/gi, "\n")
    .replace(/<\s*\/\s*(p|div|li|h[1-6]|tr)\s*\/?\s*>/gi, "\n")
    .replace(/<[^>]*>/g, "")
    .replace(/&nbsp;/gi, " ")
    .replace(/&amp;/gi, "&")
    .replace(/&lt;/gi, "<")
    .replace(/&gt;/gi, ">")
    .replace(/&quot;/gi, "\"")
    .replace(/&#39;/gi, "'");
  return bodyCap(t);
}

function nameOf(v) {
  let n = v;
  if (v !== null && typeof v === "object" || typeof v === "function") n = guard(() => v.name());
  if (typeof n !== "string") return null;
  n = n.trim();
  return n === "" ? null : n;
}

function numberOrNull(v) {
  return typeof v === "number" && !isNaN(v) ? v : null;
}

function readNowPlaying(appName, scriptingName, source) {
  const app = guard(() => Application(scriptingName));
  if (!app) return null;
  // The desktop's own player stands for whichever player is in front: it goes by its own name.
  if (source === "apple-music") appName = textOrNull(guard(() => app.name())) || appName;
  const state = guard(() => app.playerState());
  if (typeof state !== "string" || state === "" || state === "stopped") return null;
  const t = guard(() => app.currentTrack);
  if (!t) return null;
  const name = textOrNull(guard(() => t.name()));
  if (!name) return null;
  const year = numberOrNull(guard(() => t.year()));
  const track = {
    name,
    artist: textOrNull(guard(() => t.artist())),
    album: textOrNull(guard(() => t.album())),
    albumArtist: textOrNull(guard(() => t.albumArtist())),
    url: source === "spotify" ? textOrNull(guard(() => t.spotifyUrl())) : null,
    artworkUrl: textOrNull(guard(() => t.artworkUrl())),
    durationMs: numberOrNull(guard(() => t.duration())),
    trackNumber: numberOrNull(guard(() => t.trackNumber())),
    popularity: source === "spotify" ? numberOrNull(guard(() => t.popularity())) : null,
    genre: textOrNull(guard(() => t.genre())),
    releaseYear: year !== null && year > 0 ? year : null,
    composer: textOrNull(guard(() => t.composer())),
    trackId: textOrNull(guard(() => t.persistentID())) || textOrNull(guard(() => t.id())),
  };
  return { kind: "now-playing", appName, source, playerState: state, track };
}

function firstSelected(app) {
  const sel = guard(() => app.selection());
  return sel && sel.length ? sel[0] : null;
}

function readNote(appName) {
  const app = guard(() => Application("Notes"));
  const note = app && firstSelected(app);
  if (!note) return null;
  const title = textOrNull(guard(() => note.name()));
  const folder = nameOf(guard(() => note.container()));
  const locked = guard(() => note.passwordProtected()) === true;
  let body = null;
  if (!locked) {
    body = htmlToText(textOrNull(guard(() => note.plaintext())));
    if (!body) body = htmlToText(textOrNull(guard(() => note.body())));
  }
  if (!title && !body && !folder) return null;
  return { kind: "note", appName, title, body, folder, modifiedAt: isoOrNull(guard(() => note.modificationDate())), locked };
}

function readMail(appName) {
  const app = guard(() => Application("Mail"));
  const msg = app && firstSelected(app);
  if (!msg) return null;
  const subject = textOrNull(guard(() => msg.subject()));
  const sender = textOrNull(guard(() => msg.sender()));
  const body = bodyCap(textOrNull(guard(() => msg.content())));
  if (!subject && !sender && !body) return null;
  const addresses = guard(() => msg.toRecipients.address()) || [];
  const to = addresses.filter((a) => typeof a === "string" && a !== "");
  return {
    kind: "mail", appName, subject, sender, recipient: to.length ? to.join(", ") : null,
    dateReceived: isoOrNull(guard(() => msg.dateReceived())), body,
  };
}

function readEvernote(appName) {
  const app = guard(() => Application("Evernote"));
  const note = app && firstSelected(app);
  if (!note) return null;
  const title = textOrNull(guard(() => note.title()));
  const folder = nameOf(guard(() => note.notebook()));
  const body = htmlToText(textOrNull(guard(() => note.htmlContent())));
  if (!title && !body && !folder) return null;
  const seen = [];
  for (const t of guard(() => note.tags()) || []) {
    const n = nameOf(t);
    if (n && !seen.includes(n)) seen.push(n);
  }
  return {
    kind: "note", appName, title, body, folder, tags: seen.length ? seen : null,
    createdAt: isoOrNull(guard(() => note.creationDate())),
    modifiedAt: isoOrNull(guard(() => note.modificationDate())), locked: false,
  };
}

const APP_HANDLERS = {
  "com.spotify.client": (appName) => readNowPlaying(appName, "Spotify", "spotify"),
  "com.apple.Music": (appName) => readNowPlaying(appName, "Music", "apple-music"),
  "com.apple.Notes": (appName) => readNote(appName),
  "com.apple.mail": (appName) => readMail(appName),
  "com.evernote.Evernote": (appName) => readEvernote(appName),
};

function documentPath(address) {
  if (typeof address !== "string" || address === "") return null;
  let p = address;
  if (p.startsWith("file://")) {
    p = p.slice(7);
    const slash = p.indexOf("/");
    if (slash > 0) p = p.slice(slash);
  }
  try {
    const d = decodeURIComponent(p);
    return d === "" ? p : d;
  } catch (e) {
    return p;
  }
}

function readApp(proc, appName, bundleId) {
  const app = guard(() => Application(appName));
  let document = null;
  const doc = app && guard(() => app.documents[0]);
  let docName = null;
  let docPath = null;
  if (doc) {
    docName = textOrNull(guard(() => doc.name()));
    docPath = textOrNull(guard(() => doc.path()));
    if (docName !== null || docPath !== null) document = { name: docName, path: docPath };
  }
  if (!docPath) {
    const ax = textOrNull(guard(() => proc.windows[0].attributes.byName("AXDocument").value()));
    if (ax) document = { name: docName, path: documentPath(ax) };
  }
  return {
    kind: "app",
    appName,
    bundlePath: textOrNull(guard(() => proc.applicationFile().posixPath())),
    bundleId: bundleId || null,
    windowTitle: textOrNull(guard(() => proc.windows[0].name())),
    selectedText: textOrNull(guard(() => proc.attributes.byName("AXFocusedUIElement").value()
      .attributes.byName("AXSelectedText").value())),
    document,
  };
}

function capture() {
  const procs = Application("System Events").processes.whose({ frontmost: true });
  if (!procs.length) return { kind: "error", message: "No frontmost process found." };
  const proc = procs[0];
  const appName = proc.name();
  if (SELF_NAMES.includes(appName)) return { kind: "self", appName };
  const family = browserFamily(appName);
  if (family) return readBrowser(appName, family);
  const bundleId = textOrNull(guard(() => proc.bundleIdentifier()));
  const handler = bundleId && APP_HANDLERS[bundleId];
  if (handler) {
    const record = guard(() => handler(appName));
    if (record) return record;
  } else {
    // Any other program may be the desktop's music player (Music answers only when it is).
    const record = guard(() => readNowPlaying(appName, "Music", "apple-music"));
    if (record) return record;
  }
  return readApp(proc, appName, bundleId);
}

(() => {
  try {
    return JSON.stringify(capture());
  } catch (e) {
    return JSON.stringify({ kind: "error", message: String(e && e.message || e) });
  }
})();
