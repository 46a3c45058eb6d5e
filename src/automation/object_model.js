// The scripting object model of quenlow-automation on Linux. Scripts address applications as
// Application(name) and read them through call-shaped properties (proc.name(),
// app.windows[0].activeTab().url()); here each read goes to the desktop through __host:
// the X display and /proc for the front application, the DevTools protocol for
// Chromium-family browsers started with a debugging port, MPRIS for music players and the
// primary selection for selected text.
(function (global) {
  "use strict";

  function call(name, ...args) {
    const text = __host[name](...args.map((a) => (a === undefined || a === null ? "" : String(a))));
    return JSON.parse(text);
  }
  function fail(message) {
    throw new Error(message);
  }

  // The host gives the whole script 10 seconds; every wait here comes out of one budget that
  // ends early enough for the record to be built and printed, so a program that does not
  // answer costs its own reads, never the whole capture.
  const started = Date.now();
  const BUDGET_MS = 8000;
  function waitFor(most) {
    return Math.max(1, Math.min(most, BUDGET_MS - (Date.now() - started)));
  }

  // WM_CLASS (lower case) and desktop ids to the names and identifiers scripts compare.
  const APPS = [
    { classes: ["chromium", "chromium-browser"], name: "Chromium", bundleId: "org.chromium.Chromium", devtools: true },
    { classes: ["google-chrome"], name: "Google Chrome", bundleId: "com.google.Chrome", devtools: true },
    { classes: ["google-chrome-beta"], name: "Google Chrome Beta", bundleId: "com.google.Chrome.beta", devtools: true },
    { classes: ["google-chrome-unstable"], name: "Google Chrome Dev", bundleId: "com.google.Chrome.dev", devtools: true },
    { classes: ["microsoft-edge"], name: "Microsoft Edge", bundleId: "com.microsoft.edgemac", devtools: true },
    { classes: ["microsoft-edge-beta"], name: "Microsoft Edge Beta", bundleId: "com.microsoft.edgemac.Beta", devtools: true },
    { classes: ["microsoft-edge-dev"], name: "Microsoft Edge Dev", bundleId: "com.microsoft.edgemac.Dev", devtools: true },
    { classes: ["brave-browser"], name: "Brave Browser", bundleId: "com.brave.Browser", devtools: true },
    { classes: ["brave-browser-nightly"], name: "Brave Browser Nightly", bundleId: "com.brave.Browser.nightly", devtools: true },
    { classes: ["vivaldi-stable", "vivaldi"], name: "Vivaldi", bundleId: "com.vivaldi.Vivaldi", devtools: true },
    { classes: ["opera"], name: "Opera", bundleId: "com.operasoftware.Opera", devtools: true },
    { classes: ["firefox", "firefox-esr", "navigator"], name: "Firefox", bundleId: "org.mozilla.firefox" },
    { classes: ["firefoxdeveloperedition"], name: "Firefox Developer Edition", bundleId: "org.mozilla.firefoxdeveloperedition" },
    { classes: ["librewolf"], name: "LibreWolf", bundleId: "io.gitlab.librewolf-community" },
    { classes: ["zen", "zen-browser"], name: "Zen Browser", bundleId: "app.zen-browser.zen" },
    { classes: ["spotify"], name: "Spotify", bundleId: "com.spotify.client", mpris: "spotify" },
    { classes: ["quenlow"], name: "Quenlow", bundleId: "com.quenlow.app" },
    { classes: ["quenlow-dev", "quenlow-headless"], name: "Quenlow Dev", bundleId: "com.quenlow.app.dev" },
  ];

  function entryForClass(w) {
    const keys = [w.className, w.instance].filter(Boolean).map((s) => s.toLowerCase());
    return APPS.find((a) => a.classes.some((c) => keys.includes(c))) || null;
  }
  function entryForName(name) {
    return APPS.find((a) => a.name === name) || null;
  }

  let frontCache;
  function front() {
    if (frontCache !== undefined) return frontCache;
    const f = call("front");
    if (f.display === "wayland") {
      fail("Quenlow can't see which application is in front: this Wayland session gives other programs no view of its windows. Log in to an X11 session (or run the app under XWayland) to capture from other applications.");
    }
    if (!f.window) return (frontCache = null);
    const w = f.window;
    // The program that started this script is itself in front whatever its window class.
    const entry = w.pid && w.pid === f.hostPid ? entryForName("Quenlow") : entryForClass(w);
    const proc = w.pid ? call("proc", w.pid) : null;
    // Chromium rewrites its command line as one text with blanks between the arguments.
    if (proc && proc.args.length === 1 && proc.args[0].includes(" ")) proc.args = proc.args[0].split(" ");
    const exeName = proc && proc.exe ? proc.exe.split("/").pop() : null;
    frontCache = {
      window: w,
      proc,
      entry,
      name: entry ? entry.name : (w.className || exeName || w.instance || "Unknown"),
      bundleId: entry ? entry.bundleId : null,
    };
    return frontCache;
  }

  function list(items) {
    const out = items.slice();
    out.whose = () => out;
    return out;
  }
  function attribute(value) {
    return { value: () => value() };
  }

  // ---- System Events: the front process ----

  // The primary selection belongs to whoever highlighted text last, in any program: it is
  // the front program's selected text only when that program owns it.
  function selectionOf(f) {
    const owner = call("selectionOwner");
    if (!owner || !owner.pid || !f.window.pid || owner.pid !== f.window.pid) return null;
    return call("selection", owner.window);
  }

  function frontProcess(f) {
    return {
      name: () => f.name,
      bundleIdentifier: () => f.bundleId,
      frontmost: () => true,
      applicationFile: () => ({ posixPath: () => (f.proc && f.proc.exe) || fail("no executable") }),
      windows: list([{
        name: () => f.window.title,
        attributes: { byName: (n) => attribute(() => fail("attribute " + n + " is not available on Linux")) },
      }]),
      attributes: {
        byName: (n) => {
          if (n !== "AXFocusedUIElement") return attribute(() => fail("attribute " + n + " is not available on Linux"));
          return attribute(() => ({
            attributes: {
              byName: (m) => attribute(() => (m === "AXSelectedText" ? selectionOf(f) : fail("attribute " + m + " is not available on Linux"))),
            },
          }));
        },
      },
    };
  }

  function systemEvents() {
    return {
      processes: {
        whose: (filter) => {
          if (!filter || filter.frontmost !== true) fail("only the front process can be asked for");
          const f = front();
          return list(f ? [frontProcess(f)] : []);
        },
      },
    };
  }

  // ---- Chromium family through the DevTools protocol ----

  function flagValue(args, flag) {
    for (const a of args) if (a.startsWith(flag + "=")) return a.slice(flag.length + 1);
    return null;
  }

  function debuggingPort(f) {
    const args = (f.proc && f.proc.args) || [];
    const port = flagValue(args, "--remote-debugging-port");
    if (port && port !== "0" && /^\d+$/.test(port)) return port;
    if (port === "0") {
      // Port 0: the browser writes the port it chose into its profile folder.
      const dir = flagValue(args, "--user-data-dir");
      if (dir) {
        const text = call("readFile", dir.replace(/\/$/, "") + "/DevToolsActivePort");
        const chosen = text && text.split("\n")[0].trim();
        if (chosen && /^\d+$/.test(chosen)) return chosen;
      }
    }
    return null;
  }

  // The page list writes titles HTML-escaped; these five are all it escapes.
  const ESCAPED = { "&amp;": "&", "&lt;": "<", "&gt;": ">", "&quot;": "\"", "&#39;": "'" };
  function unescapeTitle(title) {
    return typeof title === "string" ? title.replace(/&(?:amp|lt|gt|quot|#39);/g, (e) => ESCAPED[e]) : title;
  }

  function withoutSuffix(title) {
    const at = title.lastIndexOf(" - ");
    return at > 0 ? title.slice(0, at) : title;
  }

  function chromiumApp(name, f) {
    const mine = f && f.entry && f.entry.name === name;
    const noPort = () => fail("No debugging port: quit " + name + " and start it with --remote-debugging-port=9222 so Quenlow can read its tabs.");
    const silent = () => fail(name + " did not answer in time, so the page could not be read. Capture again in a moment; if it keeps happening, restart " + name + ".");
    let targetCache;
    let targetFailure = null;
    function target() {
      if (targetCache !== undefined) return targetCache;
      // A failed look-up is not repeated: each read of the tab would wait for it again.
      if (targetFailure) throw targetFailure;
      try {
        targetCache = findTarget();
      } catch (e) {
        targetFailure = e;
        throw e;
      }
      return targetCache;
    }
    function findTarget() {
      const port = debuggingPort(f);
      if (!port) noPort();
      const r = call("httpGet", "http://127.0.0.1:" + port + "/json/list", waitFor(3000));
      if (r.timedOut) silent();
      if (r.error) fail("not authorized to reach the debugging port of " + name + ": " + r.error);
      if (r.status !== 200) fail("The debugging port of " + name + " answered with status " + r.status);
      const pages = JSON.parse(r.body).filter((t) => t.type === "page")
        .map((t) => Object.assign({}, t, { title: unescapeTitle(t.title) }));
      const title = f.window.title || "";
      const bare = withoutSuffix(title);
      return pages.find((t) => t.title === bare) ||
        pages.find((t) => t.title && title.startsWith(t.title + " - ")) ||
        pages.find((t) => t.title === title) || pages[0] || fail("No page is open in " + name);
    }
    const tab = {
      url: () => target().url,
      title: () => {
        try {
          return target().title;
        } catch (e) {
          return withoutSuffix(f.window.title || "");
        }
      },
      execute: (opts) => {
        const t = target();
        if (!t.webSocketDebuggerUrl) fail("not authorized: another debugger is attached to this tab of " + name);
        const r = call("evaluate", t.webSocketDebuggerUrl, opts.javascript, waitFor(8000));
        if (r.timedOut) silent();
        if (r.error) fail(r.error);
        const m = r.message;
        if (m.error) fail(m.error.message || "the page refused the script");
        if (m.result && m.result.exceptionDetails) {
          const d = m.result.exceptionDetails;
          fail((d.exception && d.exception.description) || d.text || "the page script failed");
        }
        const v = m.result && m.result.result;
        return v ? v.value : undefined;
      },
    };
    const win = { activeTab: () => tab, name: () => f.window.title };
    return { windows: list(mine ? [win] : []), name: () => name };
  }

  // ---- music players over MPRIS ----

  function first(v) {
    return Array.isArray(v) ? (v.length ? v.join(", ") : null) : (typeof v === "string" ? v : null);
  }

  function mprisApp(name, busName) {
    const r = call("mpris", busName, waitFor(2000));
    if (r.error) fail(name + " is not running");
    const p = r.properties;
    const md = p.Metadata || {};
    const has = (k) => md[k] !== undefined && md[k] !== null;
    const year = has("xesam:contentCreated") ? parseInt(String(md["xesam:contentCreated"]).slice(0, 4), 10) : null;
    const track = {
      name: () => (has("xesam:title") ? md["xesam:title"] : null),
      artist: () => first(md["xesam:artist"]),
      album: () => (has("xesam:album") ? md["xesam:album"] : null),
      albumArtist: () => first(md["xesam:albumArtist"]),
      spotifyUrl: () => (has("xesam:url") ? md["xesam:url"] : null),
      artworkUrl: () => (has("mpris:artUrl") ? md["mpris:artUrl"] : null),
      // MPRIS gives microseconds; scripts expect the milliseconds the player shows.
      duration: () => (typeof md["mpris:length"] === "number" ? Math.round(md["mpris:length"] / 1000) : null),
      trackNumber: () => (typeof md["xesam:trackNumber"] === "number" ? md["xesam:trackNumber"] : null),
      popularity: () => null,
      genre: () => first(md["xesam:genre"]),
      year: () => (year && !isNaN(year) ? year : null),
      composer: () => first(md["xesam:composer"]),
      persistentID: () => null,
      id: () => (has("mpris:trackid") ? String(md["mpris:trackid"]) : null),
    };
    return {
      name: () => r.identity || name,
      playerState: () => String(p.PlaybackStatus || "").toLowerCase(),
      currentTrack: track,
    };
  }

  // The platform's own music player: whichever MPRIS player the front window's process is.
  function frontPlayer(f) {
    if (!f || !f.window.pid) fail("Application can't be found.");
    const r = call("mprisPlayers", waitFor(1000));
    const mine = ((r && r.players) || []).find((p) => p.pid === f.window.pid);
    if (!mine) fail("Application can't be found.");
    return mprisApp(f.name, mine.name);
  }

  // ---- any other application: its open document from the command line ----

  // Whether a window title shows a file's name as a name of its own (not inside a longer one):
  // a single-instance program keeps the files of its first start on its command line while
  // showing another.
  const NAME_CHAR = /[\p{L}\p{N}._-]/u;
  function titleNames(title, name) {
    if (!title || !name) return false;
    for (let at = title.indexOf(name); at >= 0; at = title.indexOf(name, at + 1)) {
      const before = at > 0 ? title[at - 1] : "";
      const after = title.slice(at + name.length, at + name.length + 1);
      if (!(before && NAME_CHAR.test(before)) && !(after && NAME_CHAR.test(after))) return true;
    }
    return false;
  }

  function genericApp(name, f) {
    const mine = f && f.name === name;
    function documents() {
      if (!mine || !f.proc) return [];
      const cwd = f.proc.cwd || "/";
      // The last file named on the command line that the window shows: an interpreter's
      // script comes before it.
      for (const a of f.proc.args.slice(1).reverse()) {
        if (a.startsWith("-")) continue;
        let path = a.startsWith("file://") ? decodeURIComponent(a.slice(7).replace(/^[^/]+/, "")) : a;
        if (!path.startsWith("/")) path = cwd.replace(/\/$/, "") + "/" + path;
        const base = path.split("/").pop();
        if (titleNames(f.window.title, base) && call("isFile", path)) {
          return [{ name: () => base, path: () => path }];
        }
      }
      return [];
    }
    return {
      get documents() {
        return list(documents());
      },
      windows: list(mine ? [{ name: () => f.window.title }] : []),
      selection: () => fail("no selection"),
    };
  }

  global.Application = function Application(name) {
    if (name === "System Events") return systemEvents();
    const f = front();
    const entry = entryForName(name);
    if (entry && entry.devtools) return chromiumApp(name, f);
    if (entry && entry.mpris) return mprisApp(entry.name, entry.mpris);
    if (name === "Music") return frontPlayer(f);
    if (f && f.name === name) return genericApp(name, f);
    fail("Application can't be found.");
  };
})(this);
