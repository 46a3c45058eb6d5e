// Amazon product pages of any storefront.
/* @shared-rules */

var asinMatch = location.pathname.match(/\/(?:dp|gp\/product)\/([A-Za-z0-9]{10})(?:[/?]|$)/);
if (!asinMatch) {
  return otherAnswer("unsupported Amazon surface (" + location.pathname + "); refusing to extract a non-product page");
}

// A price or count written with either separator convention, as a plain decimal text. The
// number is taken from the first run of digits and separators (blanks between digits
// allowed), so words and other numbers around it never join it: "4.5 out of 5" is 4.5.
function numberText(value) {
  if (typeof value === "number") return isFinite(value) ? String(value) : null;
  if (!isText(value)) return null;
  var run = value.trim().match(/\d(?:[\d.,]|[\s\u00a0\u202f](?=\d))*/);
  if (!run) return null;
  var t = run[0].replace(/[^\d.,]/g, "");
  var dot = t.lastIndexOf(".");
  var comma = t.lastIndexOf(",");
  if (dot >= 0 && comma >= 0) {
    t = comma > dot ? t.replace(/\./g, "").replace(",", ".") : t.replace(/,/g, "");
  } else if (comma >= 0) {
    t = /,\d{1,2}$/.test(t) ? t.replace(",", ".") : t.replace(/,/g, "");
  }
  var m = t.match(/\d+(?:\.\d+)?/);
  return m ? m[0] : null;
}

function numericValue(value) {
  var t = numberText(value);
  return t === null ? null : Number(t);
}

function nameOf(value) {
  if (isText(value)) return First(value);
  if (isPlainObject(value)) return First(value.name);
  return null;
}

var CURRENCY_SYMBOLS = [
  ["$", "USD"],
  ["\u00a3", "GBP"],
  ["\u20ac", "EUR"],
  ["\u00a5", "JPY"],
  ["\u20b9", "INR"],
];
var CONTAINERS = ["#feature-bullets", "#productDescription", "#aplus", "#dpx-aplus-product-description_feature_div"];

var product = Quiet(function () {
  return firstOfTypes(["Product"]);
});
var offer = null;
if (product) {
  if (Array.isArray(product.offers)) offer = isPlainObject(product.offers[0]) ? product.offers[0] : null;
  else if (isPlainObject(product.offers)) offer = product.offers;
}
var rating = product && isPlainObject(product.aggregateRating) ? product.aggregateRating : {};
var containers = CONTAINERS.map(function (s) {
  return document.querySelector(s);
}).filter(Boolean);

var asin = Try("asin", function () {
  return asinMatch[1];
});
var title = Try("title", function () {
  return First(nameOf(product ? product.name : null), textOf("#productTitle"), metaProperty("og:title"));
});
var price = Try("price", function () {
  return (offer ? numberText(offer.price) : null) || numberText(textOf(".a-price .a-offscreen"));
});
var currency = Try(
  "currency",
  function () {
    var code = First(offer ? offer.priceCurrency : null);
    if (code) return code;
    var shown = textOf(".a-price .a-offscreen") || "";
    for (var i = 0; i < CURRENCY_SYMBOLS.length; i++) {
      if (shown.indexOf(CURRENCY_SYMBOLS[i][0]) >= 0) return CURRENCY_SYMBOLS[i][1];
    }
    return null;
  },
  true,
);
var ratingValue = Try(
  "rating",
  function () {
    var fromData = numericValue(rating.ratingValue);
    if (fromData !== null) return fromData;
    var popover = numericValue(attrOf("#acrPopover", "title"));
    return popover !== null ? popover : numericValue(textOf('[data-hook="rating-out-of-text"]'));
  },
  true,
);
var ratingCount = Try(
  "ratingCount",
  function () {
    var fromData = numericValue(rating.reviewCount);
    if (fromData === null) fromData = numericValue(rating.ratingCount);
    return fromData !== null ? fromData : numericValue(textOf("#acrCustomerReviewText"));
  },
  true,
);
var brand = Try(
  "brand",
  function () {
    return First(nameOf(product ? product.brand : null), textOf("#bylineInfo"));
  },
  true,
);
var image = Try(
  "image",
  function () {
    var fromData = product ? product.image : null;
    if (Array.isArray(fromData)) fromData = fromData[0];
    if (isPlainObject(fromData)) fromData = fromData.url;
    return Resolve(First(fromData, metaProperty("og:image"), attrOf("#landingImage", "src")));
  },
  true,
);
var url = Try("url", function () {
  return First(canonical(), metaProperty("og:url"), location.href);
});
var bodyText = Try(
  "bodyText",
  function () {
    var texts = [];
    for (var i = 0; i < containers.length; i++) {
      var t = renderedText(containers[i]);
      if (isText(t) && /\S/.test(t)) texts.push(t);
    }
    var joined = texts.length > 0 ? texts.join("\n\n") : product && isText(product.description) ? product.description : null;
    return Cap6000(joined);
  },
  true,
);

return {
  pageKind: "product",
  asin: asin,
  title: title,
  price: price,
  currency: currency,
  rating: ratingValue,
  ratingCount: ratingCount,
  brand: brand,
  image: image,
  url: url,
  bodyText: bodyText,
  bodyLinks: Links.apply(null, containers),
  warnings: warnings,
};
