// YouTube watch pages (also shorts, embeds and short links) and channel pages. The page is a
// single-page application: identity comes from the address, and the page's data objects
// count only while they describe the video in the address.
/* @shared-rules */

var SITE = "https://www.youtube.com";
var SHORT_HOST = "youtu.be";
var THUMBNAIL_HOST = "https://i.ytimg.com";

var path = location.pathname;
var onShortHost = location.hostname === SHORT_HOST;
var pageKind = null;
if (onShortHost || path === "/watch" || path.indexOf("/shorts/") === 0 || path.indexOf("/embed/") === 0) {
  pageKind = "watch";
} else if (/^\/(@|channel\/|c\/|user\/)/.test(path)) {
  pageKind = "channel";
} else {
  return otherAnswer("unsupported YouTube surface (" + path + "); refusing to extract to avoid stale DOM");
}

function isChannelId(v) {
  return isText(v) && /^UC[A-Za-z0-9_-]{20,}$/.test(v);
}

function titleText(t) {
  if (isText(t)) return First(t);
  if (!isPlainObject(t)) return null;
  if (isText(t.content)) return First(t.content);
  if (isText(t.simpleText)) return First(t.simpleText);
  if (Array.isArray(t.runs)) {
    return First(
      t.runs
        .map(function (r) {
          return r && isText(r.text) ? r.text : "";
        })
        .join(""),
    );
  }
  return null;
}

function withoutSiteSuffix(title) {
  return isText(title) ? title.replace(/\s*-\s*YouTube$/i, "") : null;
}

function handleIn(address) {
  var m = isText(address) ? address.match(/\/@([^/?#]+)/) : null;
  if (!m) return null;
  try {
    return decodeURIComponent(m[1]);
  } catch (e) {
    return m[1];
  }
}

var initialData = Quiet(function () {
  return isPlainObject(window.ytInitialData) ? window.ytInitialData : null;
});
var playerResponse = Quiet(function () {
  return isPlainObject(window.ytInitialPlayerResponse) ? window.ytInitialPlayerResponse : null;
});

if (pageKind === "channel") {
  var metadata =
    initialData && isPlainObject(initialData.metadata) && isPlainObject(initialData.metadata.channelMetadataRenderer)
      ? initialData.metadata.channelMetadataRenderer
      : {};
  var canonicalAddress = Quiet(canonicalUrl);
  var channelId = Try("channelId", function () {
    var fromCanonical = isText(canonicalAddress) ? canonicalAddress.match(/\/channel\/(UC[A-Za-z0-9_-]{20,})/) : null;
    var fromAddress = location.href.match(/(UC[A-Za-z0-9_-]{10,})/);
    return First(
      metadata.externalId,
      metaItemprop("identifier"),
      metaItemprop("channelId"),
      fromCanonical ? fromCanonical[1] : null,
      fromAddress ? fromAddress[1] : null,
    );
  });
  var channelHandle = Try("channelHandle", function () {
    var fromOwner = null;
    if (Array.isArray(metadata.ownerUrls)) {
      for (var i = 0; i < metadata.ownerUrls.length && !fromOwner; i++) fromOwner = handleIn(metadata.ownerUrls[i]);
    }
    return First(handleIn(location.href), fromOwner, handleIn(canonicalAddress));
  });
  var channelName = Try("channelName", function () {
    return First(
      metadata.title,
      metaProperty("og:title"),
      metaItemprop("name"),
      metaName("title"),
      withoutSiteSuffix(pageTitle()),
    );
  });
  var channelUrl = Try("channelUrl", function () {
    return channelId ? SITE + "/channel/" + channelId : canonicalAddress;
  });
  var channelDescription = Try("channelDescription", function () {
    return First(metadata.description);
  });
  return {
    pageKind: "channel",
    channelId: channelId,
    channelHandle: channelHandle,
    channelName: channelName,
    channelUrl: channelUrl,
    channelDescription: channelDescription,
    warnings: warnings,
  };
}

var videoId = Try("videoId", function () {
  var seg = path.match(/^\/(?:shorts|embed)\/([^/]+)/);
  return First(queryParam("v"), seg ? seg[1] : null, onShortHost ? path.replace(/^\//, "") : null);
});

// A data object left from the previous video (the site swaps pages in place) is ignored.
function describesThisVideo(id) {
  return !isText(id) || !id || !videoId || id === videoId;
}
var details = playerResponse && isPlainObject(playerResponse.videoDetails) ? playerResponse.videoDetails : null;
if (details && !describesThisVideo(details.videoId)) details = null;
var watchData = initialData;
if (watchData) {
  var endpoint = watchData.currentVideoEndpoint;
  var dataVideoId = isPlainObject(endpoint) && isPlainObject(endpoint.watchEndpoint) ? endpoint.watchEndpoint.videoId : null;
  if (!describesThisVideo(dataVideoId)) watchData = null;
}

var title = Try("title", function () {
  return First(
    textOf("h1.style-scope.ytd-watch-metadata yt-formatted-string"),
    textOf("h1.title yt-formatted-string"),
    textOf("#title h1 yt-formatted-string"),
    textOf("#title h1"),
    metaName("title"),
    metaProperty("og:title"),
    withoutSiteSuffix(pageTitle()),
  );
});

function channelRecord(name, id, base) {
  var record = { name: isText(name) && name.trim() ? name.trim() : null, channelId: isChannelId(id) ? id : null };
  if (isText(base) && /^\/(@|channel\/)/.test(base)) record.channelUrl = SITE + base;
  else record.channelUrl = record.channelId ? SITE + "/channel/" + record.channelId : null;
  record.handle = isText(base) && base.indexOf("/@") === 0 ? handleIn(base) : null;
  return record;
}

function sameChannel(a, b) {
  if (a.channelId && b.channelId) return a.channelId === b.channelId;
  return !!a.name && !!b.name && a.name === b.name;
}

function buildChannels() {
  var list = [];
  var owner = watchData ? findUnder(watchData, "videoOwnerRenderer", 1)[0] : null;
  if (owner) {
    var nav = owner.navigationEndpoint;
    var browse = isPlainObject(nav) && isPlainObject(nav.browseEndpoint) ? nav.browseEndpoint : null;
    if (browse && isChannelId(browse.browseId)) {
      list.push(channelRecord(titleText(owner.title), browse.browseId, browse.canonicalBaseUrl));
    }
    var items = findUnder(owner, "listItemViewModel");
    for (var i = 0; i < items.length; i++) {
      var itemBrowse = findUnder(items[i], "browseEndpoint", 1)[0];
      if (itemBrowse && isChannelId(itemBrowse.browseId)) {
        list.push(channelRecord(titleText(items[i].title), itemBrowse.browseId, itemBrowse.canonicalBaseUrl));
      }
    }
  }
  if (details && isChannelId(details.channelId)) {
    var at = -1;
    for (var j = 0; j < list.length; j++) if (list[j].channelId === details.channelId) at = j;
    if (at >= 0) {
      var uploader = list.splice(at, 1)[0];
      if (!uploader.name) uploader.name = First(details.author);
      list.unshift(uploader);
    } else {
      list.unshift(channelRecord(details.author, details.channelId, null));
    }
  }
  var kept = [];
  for (var k = 0; k < list.length; k++) {
    var match = null;
    for (var m = 0; m < kept.length && !match; m++) if (sameChannel(kept[m], list[k])) match = kept[m];
    if (!match) {
      kept.push(list[k]);
      continue;
    }
    for (var key in list[k]) if (match[key] === null && list[k][key] !== null) match[key] = list[k][key];
  }
  if (kept.length === 0) {
    var linkName = document.querySelector('link[itemprop="name"]');
    var name = First(
      textOf("#owner ytd-channel-name a"),
      textOf("ytd-channel-name a.yt-simple-endpoint"),
      textOf("#owner #channel-name a"),
      textOf("a.ytd-video-owner-renderer"),
      linkName ? linkName.getAttribute("content") : null,
      metaItemprop("author"),
      playerResponse && details ? details.author : null,
    );
    if (name) kept.push(channelRecord(name, null, null));
  }
  return kept.length > 0 ? kept : null;
}

function descriptionText() {
  if (details && isText(details.shortDescription) && details.shortDescription.trim()) return details.shortDescription;
  var info = watchData ? findUnder(watchData, "videoSecondaryInfoRenderer", 1)[0] : null;
  if (info) {
    if (isPlainObject(info.attributedDescription) && isText(info.attributedDescription.content)) {
      if (info.attributedDescription.content.trim()) return info.attributedDescription.content;
    }
    if (isPlainObject(info.description) && Array.isArray(info.description.runs)) {
      var joined = info.description.runs
        .map(function (r) {
          return r && isText(r.text) ? r.text : "";
        })
        .join("");
      if (joined.trim()) return joined;
    }
  }
  var box = First(
    textOf("#description-inline-expander #expanded"),
    textOf("#description-inline-expander yt-attributed-string"),
    textOf("#description-inline-expander"),
    textOf("ytd-watch-metadata #description yt-formatted-string"),
  );
  return box ? box.replace(/\s*(show more|show less|\u2026more)\s*$/i, "") : null;
}

var channels = Try("channels", buildChannels) || [];
var channel = channels.length > 0 ? channels[0].name : null;
var description = Try(
  "description",
  function () {
    return Cap(Collapse(descriptionText()), 5000, 4999);
  },
  true,
);
var thumbnailUrl = Try(
  "thumbnailUrl",
  function () {
    return videoId ? THUMBNAIL_HOST + "/vi/" + videoId + "/hqdefault.jpg" : null;
  },
  true,
);
var timestampSeconds = Try(
  "timestampSeconds",
  function () {
    var video = document.querySelector("video");
    var now = video ? Math.floor(video.currentTime) : NaN;
    if (isFinite(now) && now > 0) return now;
    var m = (queryParam("t") || "").match(/^\d+/);
    return m ? parseInt(m[0], 10) : null;
  },
  true,
);

return {
  pageKind: "watch",
  videoId: videoId,
  title: title,
  channel: channel,
  channels: channels,
  description: description,
  thumbnailUrl: thumbnailUrl,
  timestampSeconds: timestampSeconds,
  warnings: warnings,
};
