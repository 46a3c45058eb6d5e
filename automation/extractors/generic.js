// Any page no site extractor takes: its card fields, selection, structured data and text.
/* @shared-rules */

function contentContainer() {
  return (
    document.querySelector("article") ||
    document.querySelector("main") ||
    document.querySelector('[role="main"]') ||
    document.body
  );
}

// Structured data goes whole entry by entry; once the next entry would take the JSON past
// about 32 KB it and every later one are left out, so one page cannot swell the capture.
var STRUCTURED_DATA_LIMIT = 32768;
var DROPPED_KEYS = ["review", "reviews", "comment", "comments", "potentialAction"];

function structuredData() {
  var kept = [];
  var size = 2;
  var entries = structuredEntries();
  for (var i = 0; i < entries.length; i++) {
    var entry = {};
    for (var key in entries[i]) {
      if (DROPPED_KEYS.indexOf(key) < 0) entry[key] = entries[i][key];
    }
    var length = JSON.stringify(entry).length + (kept.length > 0 ? 1 : 0);
    if (size + length > STRUCTURED_DATA_LIMIT) break;
    size += length;
    kept.push(entry);
  }
  return kept.length > 0 ? kept : null;
}

function selectionText() {
  var selection = window.getSelection ? window.getSelection() : null;
  var text = selection ? String(selection).trim() : "";
  return text === "" ? null : text;
}

var container = Quiet(contentContainer);

var url = location.href;
var title = Try("title", function () {
  return First(metaProperty("og:title"), metaName("twitter:title"), pageTitle());
});
var description = Try("description", function () {
  return First(metaProperty("og:description"), metaName("description"), metaName("twitter:description"));
});
var siteName = Try("siteName", function () {
  return First(metaProperty("og:site_name"), location.hostname);
});
var image = Try(
  "image",
  function () {
    return Resolve(
      First(
        metaProperty("og:image"),
        metaProperty("og:image:url"),
        metaName("twitter:image"),
        metaName("twitter:image:src"),
      ),
    );
  },
  true,
);
var selection = Quiet(selectionText);
var data = Quiet(structuredData);
var bodyText = Quiet(function () {
  return Cap6000(renderedText(container));
});

return {
  url: url,
  title: title,
  description: description,
  siteName: siteName,
  image: image,
  selection: selection,
  structuredData: data,
  bodyText: bodyText,
  bodyLinks: Links(container),
  warnings: warnings,
};
