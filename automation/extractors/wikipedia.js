// Wikipedia articles of any language edition.
/* @shared-rules */

if (location.pathname.indexOf("/wiki/") !== 0) {
  return otherAnswer("unsupported Wikipedia surface (" + location.pathname + "); refusing to extract");
}

function articleContainer() {
  return document.querySelector("#mw-content-text .mw-parser-output") || document.querySelector("#mw-content-text");
}

// Paragraphs and list items of the article in order, citation marks removed, until about
// 6,000 characters are gathered.
function articleText(container) {
  if (!container) return null;
  var parts = [];
  var total = 0;
  var blocks = container.querySelectorAll("p, li");
  for (var i = 0; i < blocks.length && total < 6000; i++) {
    var parent = blocks[i].parentElement;
    if (parent && parent.closest("p, li")) continue;
    var t = (blocks[i].textContent || "").replace(/\[\d+\]/g, "").trim();
    if (t === "") continue;
    parts.push(t);
    total += t.length + 1;
  }
  return parts.length > 0 ? Cap6000(parts.join("\n")) : null;
}

var container = Quiet(articleContainer);

var title = Try("title", function () {
  return First(
    textOf("#firstHeading"),
    metaProperty("og:title"),
    (pageTitle() || "").replace(/\s*-\s*Wikipedia$/, ""),
  );
});
var language = Try("language", function () {
  var m = location.hostname.match(/^([A-Za-z-]+)\.wikipedia\.org$/i);
  return First(document.documentElement.getAttribute("lang"), m ? m[1] : null);
});
var lastModified = Try("lastModified", function () {
  return First(textOf("#footer-info-lastmod"));
});
var description = Try(
  "description",
  function () {
    return First(textOf(".shortdescription"), metaProperty("og:description"), metaName("description"));
  },
  true,
);
var articleUrl = Try("articleUrl", function () {
  return First(canonical(), metaProperty("og:url"), location.href);
});
var image = Try(
  "image",
  function () {
    var selectors = ["table.infobox img", ".infobox-image img", "figure.mw-default-size img", "#mw-content-text img"];
    for (var i = 0; i < selectors.length; i++) {
      var img = document.querySelector(selectors[i]);
      if (img) {
        var src = First(img.getAttribute("src"), img.getAttribute("data-src"));
        if (src) return Resolve(src);
        break;
      }
    }
    return Resolve(First(metaProperty("og:image")));
  },
  true,
);
var coordinates = Try(
  "coordinates",
  function () {
    var el =
      document.querySelector("#coordinates .geo") ||
      document.querySelector("table.infobox .geo") ||
      document.querySelector(".mw-parser-output .geo");
    if (!el) return null;
    var numbers = (el.textContent || "").match(/-?\d+(?:\.\d+)?/g);
    if (!numbers || numbers.length < 2 || !isFinite(numbers[0]) || !isFinite(numbers[1])) return null;
    return numbers[0] + "; " + numbers[1];
  },
  true,
);
var bodyText = Try(
  "bodyText",
  function () {
    return articleText(container);
  },
  true,
);

return {
  pageKind: "article",
  title: title,
  language: language,
  lastModified: lastModified,
  description: description,
  articleUrl: articleUrl,
  image: image,
  coordinates: coordinates,
  bodyText: bodyText,
  bodyLinks: Links(container),
  warnings: warnings,
};
