// X (formerly Twitter) posts and profiles; the handle and status number come from the address.
/* @shared-rules */

var SITE = "https://x.com";
var MEDIA_HOST = "pbs.twimg.com";
var RESERVED = [
  "home", "explore", "notifications", "messages", "i", "settings", "compose", "search", "hashtag", "intent", "login",
  "logout", "signup", "account", "tos", "privacy", "about", "bookmarks", "lists", "communities", "jobs", "topics",
  "share", "status",
];
var PROFILE_TABS = ["with_replies", "media", "likes", "highlights", "following", "followers", "superfollows", "affiliates"];

var segments = pathSegments();
var pageKind = "other";
if (segments.length === 0 || RESERVED.indexOf(segments[0].toLowerCase()) >= 0) pageKind = "other";
else if (segments.length >= 3 && segments[1] === "status" && /^\d+$/.test(segments[2])) pageKind = "tweet";
else if (segments.length === 1) pageKind = "profile";
else if (segments.length === 2 && PROFILE_TABS.indexOf(segments[1].toLowerCase()) >= 0) pageKind = "profile";
if (pageKind === "other") {
  return otherAnswer("unsupported X surface (" + location.pathname + "); refusing to extract to avoid stale DOM");
}

// "{name} (@{handle}) on X", "{name} on X" (or "on Twitter"), else the whole title as the name.
function cardTitle() {
  var title = First(metaProperty("og:title"), metaName("twitter:title"));
  if (!title) return { name: null, handle: null };
  var m = title.match(/^([\s\S]*?)\s*\(@([A-Za-z0-9_]{1,15})\)\s+on\s+(?:X|Twitter)$/i);
  if (m) return { name: First(m[1]), handle: m[2] };
  m = title.match(/^([\s\S]*?)\s+on\s+(?:X|Twitter)$/i);
  if (m) return { name: First(m[1]), handle: null };
  return { name: title, handle: null };
}

function cardDescription() {
  var d = First(metaProperty("og:description"), metaName("twitter:description"));
  if (!d) return null;
  var m = d.match(/^"([\s\S]*)"$/) || d.match(/^\u201c([\s\S]*)\u201d$/);
  return m ? First(m[1]) : d;
}

function cardImage() {
  return First(metaProperty("og:image"), metaName("twitter:image"), metaName("twitter:image:src"));
}

var card = Quiet(cardTitle, { name: null, handle: null });
var viewed = segments[0];

if (pageKind === "tweet") {
  var statusId = segments[2];
  var handle = Try("handle", function () {
    return First(viewed, card.handle);
  });
  var authorName = Try("authorName", function () {
    return First(card.name, textOf('[data-testid="User-Name"] span'));
  });
  var status = Try("statusId", function () {
    return statusId;
  });
  var text = Try("text", function () {
    return First(cardDescription(), textOf('[data-testid="tweetText"]'));
  });
  var timestamp = Try(
    "timestamp",
    function () {
      var links = document.querySelectorAll("a[href]");
      for (var i = 0; i < links.length; i++) {
        if ((links[i].getAttribute("href") || "").indexOf("/status/" + statusId) < 0) continue;
        var time = links[i].querySelector("time[datetime]");
        if (time) return First(time.getAttribute("datetime"));
      }
      return First(attrOf("time[datetime]", "datetime"));
    },
    true,
  );
  var tweetUrl = Try("tweetUrl", function () {
    return First(canonical(), metaProperty("og:url"), handle ? SITE + "/" + handle + "/status/" + statusId : null, location.href);
  });
  var images =
    Try(
      "images",
      function () {
        var found = [];
        document.querySelectorAll('[data-testid="tweetPhoto"] img').forEach(function (img) {
          found.push(Resolve(img.getAttribute("src")));
        });
        document.querySelectorAll("img[src]").forEach(function (img) {
          var src = Resolve(img.getAttribute("src"));
          try {
            var u = new URL(src);
            if (u.hostname === MEDIA_HOST && u.pathname.indexOf("/media/") === 0) found.push(src);
          } catch (e) {
            // not an address
          }
        });
        found.push(Resolve(cardImage()));
        return unique(found);
      },
      true,
    ) || [];
  return {
    pageKind: "tweet",
    handle: handle,
    authorName: authorName,
    statusId: status,
    text: text,
    timestamp: timestamp,
    tweetUrl: tweetUrl,
    images: images,
    warnings: warnings,
  };
}

var profileHandle = Try("handle", function () {
  return First(viewed, card.handle);
});
var displayName = Try("displayName", function () {
  return First(card.name, textOf('[data-testid="UserName"] span'));
});
var bio = Try(
  "bio",
  function () {
    return First(cardDescription(), textOf('[data-testid="UserDescription"]'));
  },
  true,
);
var profileUrl = Try("profileUrl", function () {
  return First(canonical(), metaProperty("og:url"), profileHandle ? SITE + "/" + profileHandle : null, location.href);
});
// Only the viewed profile's avatar: the signed-in user's own one sits in the navigation.
var avatarUrl = Try(
  "avatarUrl",
  function () {
    var want = ("UserAvatar-Container-" + viewed).toLowerCase();
    var containers = document.querySelectorAll('[data-testid^="UserAvatar-Container-"]');
    for (var i = 0; i < containers.length; i++) {
      if (containers[i].getAttribute("data-testid").toLowerCase() !== want) continue;
      var img = containers[i].querySelector("img[src]");
      if (img) return Resolve(img.getAttribute("src"));
    }
    return Resolve(cardImage());
  },
  true,
);
return {
  pageKind: "profile",
  handle: profileHandle,
  displayName: displayName,
  bio: bio,
  profileUrl: profileUrl,
  avatarUrl: avatarUrl,
  warnings: warnings,
};
