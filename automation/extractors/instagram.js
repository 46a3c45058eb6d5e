// Instagram reels, posts and profiles. The feed moves on in place, so the meta tags are used
// only while they describe the item in the address ("fresh").
/* @shared-rules */

var SITE = "https://www.instagram.com";
var RESERVED = [
  "p", "reel", "reels", "tv", "igtv", "stories", "explore", "accounts", "direct", "about", "developer", "developers",
  "legal", "directory", "api", "graphql", "challenge", "session", "static", "emails", "notifications",
  "your_activity", "archive", "settings", "oauth", "web", "invites", "lite", "ar", "blog", "business", "creators",
  "help", "press", "privacy", "terms", "topics", "locations", "s", "share", "login", "logout", "signup", "download",
  "guides", "shopping", "shop", "nametag", "qr",
];
var PROFILE_TABS = ["reels", "tagged", "saved", "followers", "following", "highlights"];
var NAME = /^[A-Za-z0-9._]{1,30}$/;

var segments = pathSegments();
var first = segments.length > 0 ? segments[0].toLowerCase() : "";
var pageKind = "other";
if ((first === "reel" || first === "reels") && segments.length >= 2) pageKind = "reel";
else if ((first === "p" || first === "tv") && segments.length >= 2) pageKind = "post";
else if (segments.length === 0 || RESERVED.indexOf(first) >= 0 || !NAME.test(segments[0])) pageKind = "other";
else if (segments.length === 1) pageKind = "profile";
else if (segments.length === 2 && PROFILE_TABS.indexOf(segments[1].toLowerCase()) >= 0) pageKind = "profile";
if (pageKind === "other") {
  return otherAnswer("unsupported Instagram surface (" + location.pathname + "); refusing to extract to avoid stale DOM");
}

// "12.5K" is 12,500; "1,234" is 1,234.
function countOf(text) {
  if (typeof text === "number") return isFinite(text) ? text : null;
  var m = isText(text) ? text.replace(/,/g, "").match(/(\d+(?:\.\d+)?)\s*([kmb])?/i) : null;
  if (!m) return null;
  var unit = (m[2] || "").toLowerCase();
  return Math.round(Number(m[1]) * (unit === "k" ? 1e3 : unit === "m" ? 1e6 : unit === "b" ? 1e9 : 1));
}

function unquote(text) {
  if (!isText(text)) return null;
  var m = text.match(/^\s*"([\s\S]*)"\s*\.?\s*$/) || text.match(/^\s*\u201c([\s\S]*)\u201d\s*\.?\s*$/);
  return m ? m[1] : null;
}

function metaTitle() {
  return First(metaProperty("og:title"), metaName("twitter:title"));
}

function metaDescription() {
  return First(metaName("description"), metaProperty("og:description"));
}

// The longest text of at least two characters among the scope's dir="auto" texts.
function longestText(scope, excluded) {
  if (!scope) return null;
  var best = null;
  var els = scope.querySelectorAll('span[dir="auto"], div[dir="auto"], h1[dir="auto"], h2[dir="auto"], h3[dir="auto"], h4[dir="auto"], h5[dir="auto"], h6[dir="auto"]');
  for (var i = 0; i < els.length; i++) {
    var t = (els[i].textContent || "").trim();
    if (t.length < 2 || excluded(t)) continue;
    if (!best || t.length > best.length) best = t;
  }
  return best;
}

if (pageKind === "profile") {
  var username = segments[0];
  var titleText = metaTitle() || "";
  var titleMatch = titleText.match(/^([\s\S]*?)\s*\(@([A-Za-z0-9._]{1,30})\)/);
  var ogUrl = First(metaProperty("og:url")) || "";
  var fresh =
    (titleMatch !== null && titleMatch[2].toLowerCase() === username.toLowerCase()) ||
    ogUrl.replace(/\/?$/, "/").toLowerCase() === (SITE + "/" + username + "/").toLowerCase();
  var header = document.querySelector("header");
  var user = Try("username", function () {
    return username;
  });
  var fullName = Try(
    "fullName",
    function () {
      var name = fresh && titleMatch ? First(titleMatch[1]) : null;
      return name && name.toLowerCase() !== username.toLowerCase() ? name : null;
    },
    true,
  );
  var bio = Try(
    "bio",
    function () {
      var text = longestText(header, function (t) {
        return t === username || t === fullName || /^[\d.,]+\s*[kmb]?$/i.test(t);
      });
      return Cap(Collapse(text), 1000, 999);
    },
    true,
  );
  var counts = Quiet(function () {
    var d = fresh ? metaDescription() : null;
    return d
      ? d.match(/([\d.,]+\s*[kmb]?)\s+followers?\s*,\s*([\d.,]+\s*[kmb]?)\s+following\s*,\s*([\d.,]+\s*[kmb]?)\s+posts?/i)
      : null;
  });
  var count = function (field, at) {
    return Try(
      field,
      function () {
        return counts ? countOf(counts[at]) : null;
      },
      true,
    );
  };
  var followers = count("followers", 1);
  var following = count("following", 2);
  var posts = count("posts", 3);
  var avatarUrl = Try(
    "avatarUrl",
    function () {
      var imgs = header ? header.querySelectorAll("img[alt]") : [];
      for (var i = 0; i < imgs.length; i++) {
        if (/profile picture/i.test(imgs[i].getAttribute("alt")) && imgs[i].getAttribute("src")) {
          return Resolve(imgs[i].getAttribute("src"));
        }
      }
      return fresh ? Resolve(First(metaProperty("og:image"))) : null;
    },
    true,
  );
  var profileUrl = Try("url", function () {
    return First(fresh ? canonical() : null, fresh ? metaProperty("og:url") : null, SITE + "/" + username + "/");
  });
  return {
    pageKind: "profile",
    username: user,
    fullName: fullName,
    bio: bio,
    followers: followers,
    following: following,
    posts: posts,
    avatarUrl: avatarUrl,
    url: profileUrl,
    warnings: warnings,
  };
}

var shortcode = segments[1];
var ogMedia = (First(metaProperty("og:url")) || "").match(/\/(?:p|reels?|tv)\/([^/?#]+)/);
var freshMedia = ogMedia !== null && ogMedia[1] === shortcode;

var titleParts = Quiet(function () {
  var m = freshMedia ? (metaTitle() || "").match(/^([\s\S]*?)\s+on Instagram(?:\s*:\s*([\s\S]*))?$/i) : null;
  return m ? { author: First(m[1]), caption: unquote(m[2]) } : null;
}, {});
var descParts = Quiet(function () {
  var m = freshMedia
    ? (metaDescription() || "").match(
        /^([\d.,]+\s*[kmb]?)\s+likes?\s*,\s*([\d.,]+\s*[kmb]?)\s+comments?\s*-\s*([A-Za-z0-9._]{1,30})\s+on\s+([^:]+?)\s*:\s*([\s\S]*)$/i,
      )
    : null;
  return m ? { likes: countOf(m[1]), comments: countOf(m[2]), username: m[3], date: First(m[4]), caption: unquote(m[5]) } : null;
}, {});

function findMedia() {
  var scripts = document.querySelectorAll('script[type="application/json"]');
  for (var i = 0; i < scripts.length; i++) {
    var text = scripts[i].textContent || "";
    if (text.indexOf(shortcode) < 0) continue;
    var data;
    try {
      data = JSON.parse(text);
    } catch (e) {
      continue;
    }
    var found = null;
    walkObjects(data, function (node) {
      if (Array.isArray(node) || (node.code !== shortcode && node.shortcode !== shortcode)) return false;
      if (!("caption" in node || "edge_media_to_caption" in node || "user" in node || "owner" in node)) return false;
      found = node;
      return true;
    });
    if (found) return found;
  }
  return null;
}

// The reel playing in the middle of the window, and the part of the page that belongs to it.
function activeVideo() {
  var cx = window.innerWidth / 2;
  var cy = window.innerHeight / 2;
  var best = null;
  var bestDistance = Infinity;
  var videos = document.querySelectorAll("video");
  for (var i = 0; i < videos.length; i++) {
    var r = videos[i].getBoundingClientRect();
    if (r.width < 50 || r.height < 50) continue;
    if (cx >= r.left && cx <= r.right && cy >= r.top && cy <= r.bottom) return videos[i];
    var d = Math.hypot(r.left + r.width / 2 - cx, r.top + r.height / 2 - cy);
    if (d < bestDistance) {
      bestDistance = d;
      best = videos[i];
    }
  }
  return best;
}

function scopeOf(video) {
  if (!video) return document.querySelector('[role="dialog"], dialog') || document.querySelector("article");
  var scope = video;
  for (var level = 0; level < 12; level++) {
    var parent = scope.parentElement;
    if (!parent || parent === document.body || parent === document.documentElement) break;
    if (parent.querySelectorAll("video").length > 1) break;
    scope = parent;
  }
  return scope;
}

var media = Quiet(findMedia, {});
var mediaUser = isPlainObject(media.user) ? media.user : isPlainObject(media.owner) ? media.owner : {};
var video = pageKind === "reel" ? Quiet(activeVideo) : null;
var scope = Quiet(function () {
  return scopeOf(video);
});

var code = Try("shortcode", function () {
  return shortcode;
});
var mediaUsername = Try("username", function () {
  var fromLink = null;
  var links = scope ? scope.querySelectorAll("a[href]") : [];
  for (var i = 0; i < links.length && !fromLink; i++) {
    var u;
    try {
      u = new URL(links[i].getAttribute("href"), location.href);
    } catch (e) {
      continue;
    }
    var m = u.host === location.host ? u.pathname.match(/^\/([A-Za-z0-9._]{1,30})\/?$/) : null;
    if (m && RESERVED.indexOf(m[1].toLowerCase()) < 0) fromLink = m[1];
  }
  return First(mediaUser.username, descParts.username, fromLink);
});
var mediaFullName = Try(
  "fullName",
  function () {
    var author = titleParts.author;
    var fromTitle = author && (!mediaUsername || author.toLowerCase() !== mediaUsername.toLowerCase()) ? author : null;
    return First(mediaUser.full_name, fromTitle);
  },
  true,
);
var caption = Try("caption", function () {
  var edges = isPlainObject(media.edge_media_to_caption) ? media.edge_media_to_caption.edges : null;
  var edge = Array.isArray(edges) && isPlainObject(edges[0]) && isPlainObject(edges[0].node) ? edges[0].node.text : null;
  var fromScope = scope
    ? First(textOf("h1", scope)) ||
      longestText(scope, function (t) {
        return t === mediaUsername;
      })
    : null;
  var text = First(
    isPlainObject(media.caption) ? media.caption.text : null,
    edge,
    descParts.caption,
    titleParts.caption,
    fromScope,
  );
  return Cap(Collapse(text), 5000, 4999);
});
function edgeCount(names) {
  for (var i = 0; i < names.length; i++) {
    var e = media[names[i]];
    if (isPlainObject(e) && typeof e.count === "number") return e.count;
  }
  return null;
}
var likes = Try(
  "likes",
  function () {
    if (typeof media.like_count === "number") return media.like_count;
    var n = edgeCount(["edge_media_preview_like", "edge_liked_by"]);
    return n !== null ? n : descParts.likes;
  },
  true,
);
var commentCount = Try(
  "commentCount",
  function () {
    if (typeof media.comment_count === "number") return media.comment_count;
    var n = edgeCount(["edge_media_to_parent_comment", "edge_media_to_comment"]);
    return n !== null ? n : descParts.comments;
  },
  true,
);
var postedAt = Try(
  "postedAt",
  function () {
    var seconds = typeof media.taken_at === "number" ? media.taken_at : media.taken_at_timestamp;
    if (typeof seconds === "number" && seconds > 0) return new Date(seconds * 1000).toISOString();
    return First(descParts.date, scope ? attrOf("time[datetime]", "datetime", scope) : null);
  },
  true,
);
var image = Try(
  "image",
  function () {
    var versions = isPlainObject(media.image_versions2) ? media.image_versions2.candidates : null;
    var candidate = Array.isArray(versions) && isPlainObject(versions[0]) ? versions[0].url : null;
    return First(
      candidate,
      media.display_url,
      media.thumbnail_src,
      video ? video.getAttribute("poster") : null,
      freshMedia ? metaProperty("og:image") : null,
    );
  },
  true,
);
var mediaUrl = Try("url", function () {
  var prefix = pageKind === "reel" ? "/reel/" : first === "tv" ? "/tv/" : "/p/";
  return First(
    freshMedia ? canonical() : null,
    freshMedia ? metaProperty("og:url") : null,
    SITE + prefix + shortcode + "/",
  );
});

return {
  pageKind: pageKind,
  shortcode: code,
  username: mediaUsername,
  fullName: mediaFullName,
  caption: caption,
  likes: likes,
  commentCount: commentCount,
  postedAt: postedAt,
  image: image,
  url: mediaUrl,
  warnings: warnings,
};
