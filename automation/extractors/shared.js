// Reading rules shared by every page extractor. The build places this text where an
// extractor writes the marker line, so each embedded extractor is self-contained: it runs
// as the body of a function inside the captured page and may use only what it defines.
var warnings = [];

function isText(v) {
  return typeof v === "string";
}

function isPlainObject(v) {
  return v !== null && typeof v === "object" && !Array.isArray(v);
}

// Reads one field. Null, undefined and "" count as "not read"; a throwing strategy is
// reported even for optional fields, because it points at a changed page.
function Try(field, strategy, optional) {
  var value;
  try {
    value = strategy();
  } catch (e) {
    warnings.push({ field: field, reason: "strategy threw: " + String((e && e.message) || e) });
    return null;
  }
  if (value === null || value === undefined || value === "") {
    if (!optional) warnings.push({ field: field, reason: "no strategy produced a value" });
    return null;
  }
  return value;
}

// Reads a value that never warns: a throwing or empty read gives `fallback` (null by default).
function Quiet(strategy, fallback) {
  var none = fallback === undefined ? null : fallback;
  try {
    var value = strategy();
    return value === null || value === undefined || value === "" ? none : value;
  } catch (e) {
    return none;
  }
}

function First() {
  for (var i = 0; i < arguments.length; i++) {
    var v = arguments[i];
    if (isText(v) && /\S/.test(v)) return v.trim();
  }
  return null;
}

function metaProperty(name) {
  var els = document.getElementsByTagName("meta");
  for (var i = 0; i < els.length; i++) {
    if (els[i].getAttribute("property") === name) return els[i].getAttribute("content");
  }
  return null;
}

function metaName(name) {
  var els = document.getElementsByTagName("meta");
  for (var i = 0; i < els.length; i++) {
    if (els[i].getAttribute("name") === name) return els[i].getAttribute("content");
  }
  return null;
}

function metaItemprop(name) {
  var el = document.querySelector('meta[itemprop="' + name + '"]');
  return el ? el.getAttribute("content") : null;
}

function canonical() {
  var links = document.getElementsByTagName("link");
  for (var i = 0; i < links.length; i++) {
    var rel = (links[i].getAttribute("rel") || "").toLowerCase().split(/\s+/);
    if (rel.indexOf("canonical") >= 0 && links[i].getAttribute("href")) return Resolve(links[i].getAttribute("href"));
  }
  return null;
}

// Text content of the first element matching the selector (inside root when given).
function textOf(selector, root) {
  var el = (root || document).querySelector(selector);
  return el ? el.textContent : null;
}

function attrOf(selector, name, root) {
  var el = (root || document).querySelector(selector);
  return el ? el.getAttribute(name) : null;
}

function byTestId(attribute, value, root) {
  return (root || document).querySelector("[" + attribute + '="' + value.replace(/["\\]/g, "\\$&") + '"]');
}

// Rendered text: what the page shows, with the line breaks of its layout.
function renderedText(el) {
  if (!el) return null;
  var t = el.innerText;
  return isText(t) ? t : el.textContent;
}

function Resolve(address) {
  if (!isText(address)) return null;
  try {
    return new URL(address, location.href).href;
  } catch (e) {
    return address;
  }
}

function hostOf(address) {
  try {
    return new URL(address, location.href).hostname || null;
  } catch (e) {
    return null;
  }
}

function pageTitle() {
  return document.title;
}

// Cuts text longer than `limit` to its first `keep` code units and "…", never between the
// two halves of a surrogate pair (a lone half would make the captured record invalid JSON).
function Cap(text, limit, keep) {
  if (!isText(text) || text.length <= limit) return text;
  var cut = text.slice(0, keep);
  var last = cut.charCodeAt(cut.length - 1);
  if (last >= 0xd800 && last <= 0xdbff) cut = cut.slice(0, -1);
  return cut + "\u2026";
}

function Collapse(text) {
  if (!isText(text)) return null;
  var t = text.replace(/[ \t\f\v]+/g, " ").replace(/\n{3,}/g, "\n\n").trim();
  return t === "" ? null : t;
}

function Cap6000(text) {
  return Cap(Collapse(text), 6000, 6000);
}

function Cap5999(text) {
  return Cap(Collapse(text), 6000, 5999);
}

function linksInto(container, out, seen) {
  if (!container) return;
  var anchors = container.querySelectorAll("a[href]");
  for (var i = 0; i < anchors.length && out.length < 100; i++) {
    var href = Resolve(anchors[i].getAttribute("href"));
    if (!isText(href) || !/^https?:\/\//i.test(href) || seen[href]) continue;
    var text = (anchors[i].textContent || "").replace(/\s+/g, " ").trim();
    if (text === "") continue;
    seen[href] = true;
    out.push({ text: Cap(text, 120, 119), href: href });
  }
}

// Links of one container, or of several sharing one list of taken addresses and one limit.
function Links() {
  var out = [];
  var seen = Object.create(null);
  try {
    for (var i = 0; i < arguments.length; i++) linksInto(arguments[i], out, seen);
  } catch (e) {
    // A list of links is never a reason to warn.
  }
  return out;
}

function structuredEntries() {
  var entries = [];
  var blocks = document.querySelectorAll('script[type="application/ld+json"]');
  for (var i = 0; i < blocks.length; i++) {
    var block;
    try {
      block = JSON.parse(blocks[i].textContent);
    } catch (e) {
      continue;
    }
    var list = isPlainObject(block) && Array.isArray(block["@graph"]) ? block["@graph"] : [block];
    for (var j = 0; j < list.length; j++) if (isPlainObject(list[j])) entries.push(list[j]);
  }
  return entries;
}

function hasType(entry, type) {
  var t = entry["@type"];
  return t === type || (Array.isArray(t) && t.indexOf(type) >= 0);
}

function firstOfTypes(types) {
  var entries = structuredEntries();
  for (var i = 0; i < entries.length; i++) {
    for (var j = 0; j < types.length; j++) if (hasType(entries[i], types[j])) return entries[i];
  }
  return null;
}

function pathSegments() {
  return location.pathname.split("/").filter(function (s) {
    return s !== "";
  });
}

function queryParam(name) {
  try {
    return new URLSearchParams(location.search).get(name);
  } catch (e) {
    return null;
  }
}

// The answer for a surface this extractor does not read: nothing else is looked at, so
// content left in the page by an earlier navigation is never reported.
function otherAnswer(reason) {
  return { pageKind: "other", warnings: [{ field: "pageKind", reason: reason }] };
}

function unique(list) {
  var out = [];
  for (var i = 0; i < list.length; i++) {
    var v = isText(list[i]) ? list[i].trim() : null;
    if (v && out.indexOf(v) < 0) out.push(v);
  }
  return out;
}

// Visits the objects nested in a page's data depth first, each once and at most 200,000 of
// them, calling visit(holder, key, value) for every object value; stops when visit answers true.
function walkObjects(root, visit) {
  if (root === null || typeof root !== "object") return;
  var seen = new Set();
  var stack = [root];
  var budget = 200000;
  while (stack.length > 0 && budget > 0) {
    var node = stack.pop();
    if (seen.has(node)) continue;
    seen.add(node);
    budget--;
    var keys = Object.keys(node);
    for (var i = keys.length - 1; i >= 0; i--) {
      var v = node[keys[i]];
      if (v !== null && typeof v === "object" && !seen.has(v)) stack.push(v);
    }
    if (visit(node)) return;
  }
}

// The objects held under `key` anywhere in `root`, in depth-first order (at most `limit`).
function findUnder(root, key, limit) {
  var found = [];
  walkObjects(root, function (node) {
    if (!Array.isArray(node) && Object.prototype.hasOwnProperty.call(node, key)) {
      var v = node[key];
      if (v !== null && typeof v === "object") found.push(v);
    }
    return limit !== undefined && found.length >= limit;
  });
  return found;
}
