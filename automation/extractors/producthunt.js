// Product Hunt product and launch pages.
/* @shared-rules */

var segments = pathSegments();
if (segments.length < 2 || ["products", "posts"].indexOf(segments[0].toLowerCase()) < 0) {
  return otherAnswer("unsupported Product Hunt surface (" + location.pathname + "); refusing to extract to avoid stale DOM");
}

function digitsIn(text) {
  var m = isText(text) ? text.replace(/[,\s]/g, "").match(/\d+/) : null;
  return m ? parseInt(m[0], 10) : null;
}

function upvoteCount() {
  var main = byTestId("data-test", "vote-button");
  var direct = main ? digitsIn(main.textContent) : null;
  if (direct !== null) return direct;
  var candidates = document.querySelectorAll(
    'button[data-test*="vote"], [data-test*="vote-button"], button[aria-label*="upvote" i], button[aria-label*="vote" i]',
  );
  for (var i = 0; i < candidates.length; i++) {
    var label = candidates[i].getAttribute("aria-label");
    var n = digitsIn(First(label) ? label : candidates[i].textContent);
    if (n !== null) return n;
  }
  return null;
}

function container() {
  return (
    byTestId("data-test", "product-description") ||
    document.querySelector("article") ||
    document.querySelector("main") ||
    document.querySelector('[role="main"]') ||
    document.body
  );
}

var box = Quiet(container);
var slug = Try("slug", function () {
  return segments[1];
});
var name = Try("name", function () {
  var og = metaProperty("og:title");
  return First(isText(og) ? og.replace(/\s*[|\-\u2013\u2014]\s*Product Hunt\s*$/i, "") : null, textOf("h1"));
});
var tagline = Try("tagline", function () {
  return First(metaProperty("og:description"), metaName("description"), metaName("twitter:description"));
});
var upvotes = Try("upvotes", upvoteCount, true);
var maker = Try(
  "maker",
  function () {
    var named = byTestId("data-test", "maker-name");
    return First(
      named ? named.textContent : null,
      textOf('[data-test*="hunter"] a'),
      textOf('[data-test*="maker"] a'),
    );
  },
  true,
);
var image = Try(
  "image",
  function () {
    return Resolve(First(metaProperty("og:image"), metaProperty("og:image:url"), metaName("twitter:image")));
  },
  true,
);
var url = Try("url", canonicalUrl);
var bodyText = Try(
  "bodyText",
  function () {
    return Cap6000(renderedText(box));
  },
  true,
);
var bodyLinks = Links(box);
var topics =
  Try(
    "topics",
    function () {
      var links = document.querySelectorAll('a[href^="/topics/"]');
      return unique(
        Array.prototype.map.call(links, function (a) {
          return a.textContent;
        }),
      );
    },
    true,
  ) || [];

return {
  pageKind: "product",
  slug: slug,
  name: name,
  tagline: tagline,
  upvotes: upvotes,
  maker: maker,
  image: image,
  url: url,
  bodyText: bodyText,
  bodyLinks: bodyLinks,
  topics: topics,
  warnings: warnings,
};
