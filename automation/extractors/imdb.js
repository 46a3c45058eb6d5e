// IMDb title pages.
/* @shared-rules */

var idMatch = location.pathname.match(/\/title\/tt(\d+)/);
if (!idMatch) {
  return otherAnswer("unsupported IMDb surface (" + location.pathname + "); refusing to extract a non-title page");
}

var TITLE_TYPES = ["Movie", "TVSeries", "TVEpisode", "TVMiniSeries", "TVMovie", "TVSpecial", "VideoGame", "CreativeWork"];

function numberOf(value) {
  if (typeof value === "number") return isFinite(value) ? value : null;
  if (!isText(value)) return null;
  var m = value.replace(/,/g, "").match(/\d+(?:\.\d+)?/);
  return m ? Number(m[0]) : null;
}

function nameOf(value) {
  if (isText(value)) return First(value);
  if (isPlainObject(value)) return First(value.name);
  return null;
}

// "PT2H22M" as "2h 22m"; a zero or missing part is left out.
function runtimeOf(duration) {
  var m = isText(duration) ? duration.match(/^PT(?:(\d+)H)?(?:(\d+)M)?$/) : null;
  if (!m) return null;
  var parts = [];
  if (m[1] && Number(m[1]) > 0) parts.push(Number(m[1]) + "h");
  if (m[2] && Number(m[2]) > 0) parts.push(Number(m[2]) + "m");
  return parts.length > 0 ? parts.join(" ") : null;
}

var data = Quiet(function () {
  return firstOfTypes(TITLE_TYPES);
}) || {};
var aggregate = isPlainObject(data.aggregateRating) ? data.aggregateRating : {};

var imdbId = Try("imdbId", function () {
  return "tt" + idMatch[1];
});
var title = Try("title", function () {
  return First(nameOf(data.name), metaProperty("og:title"), pageTitle());
});
var contentType = Try(
  "contentType",
  function () {
    var t = data["@type"];
    if (Array.isArray(t)) t = t.filter(isText)[0];
    return First(t);
  },
  true,
);
var year = Try(
  "year",
  function () {
    var m = isText(data.datePublished) ? data.datePublished.match(/\d{4}/) : null;
    return m ? Number(m[0]) : null;
  },
  true,
);
var director = Try(
  "director",
  function () {
    var list = Array.isArray(data.director) ? data.director : data.director ? [data.director] : [];
    var names = unique(list.map(nameOf));
    return names.length > 0 ? names.join(", ") : null;
  },
  true,
);
var rating = Try(
  "rating",
  function () {
    return numberOf(aggregate.ratingValue);
  },
  true,
);
var ratingCount = Try(
  "ratingCount",
  function () {
    return numberOf(aggregate.ratingCount);
  },
  true,
);
var runtime = Try(
  "runtime",
  function () {
    return runtimeOf(data.duration);
  },
  true,
);
var image = Try(
  "image",
  function () {
    return Resolve(First(isText(data.image) ? data.image : null, metaProperty("og:image")));
  },
  true,
);
var description = Try(
  "description",
  function () {
    return First(isText(data.description) ? data.description : null, metaProperty("og:description"));
  },
  true,
);
var url = Try("url", canonicalUrl);

return {
  pageKind: "title",
  imdbId: imdbId,
  title: title,
  contentType: contentType,
  year: year,
  director: director,
  rating: rating,
  ratingCount: ratingCount,
  runtime: runtime,
  image: image,
  description: description,
  url: url,
  warnings: warnings,
};
