// Reddit subreddit listings and posts; the subreddit and post id come from the address.
/* @shared-rules */

var SITE = "https://www.reddit.com";
var postMatch = location.pathname.match(/^\/r\/([^/]+)\/comments\/([^/]+)/);
var subMatch = location.pathname.match(/^\/r\/([^/]+)(?:\/(?:hot|new|top|rising|controversial))?\/?$/);
if (!postMatch && !subMatch) {
  return otherAnswer("unsupported Reddit surface (" + location.pathname + "); refusing to extract to avoid stale DOM");
}

// An integer written with optional thousands commas or blanks, optionally negative.
function countOf(text) {
  if (!isText(text)) return null;
  var t = text.replace(/[,\s]/g, "");
  return /^-?\d+$/.test(t) ? parseInt(t, 10) : null;
}

function titleOf() {
  return First(metaProperty("og:title"), textOf("shreddit-title"), textOf("h1"));
}

if (subMatch) {
  var header = document.querySelector("shreddit-subreddit-header");
  var feed = Quiet(function () {
    return document.querySelector("main") || document.querySelector('[role="main"]') || document.querySelector("shreddit-feed");
  });
  var subreddit = Try("subreddit", function () {
    return subMatch[1];
  });
  var title = Try("title", titleOf);
  var description = Try(
    "description",
    function () {
      return First(
        metaProperty("og:description"),
        header ? header.getAttribute("description") : null,
        textOf('[data-testid="no-edit-description-block"]'),
        header ? textOf('[slot="description"]', header) : null,
      );
    },
    true,
  );
  var subscribers = Try(
    "subscribers",
    function () {
      var fromHeader = header ? countOf(header.getAttribute("subscribers")) : null;
      return fromHeader !== null ? fromHeader : countOf(textOf('[data-testid="subscribers-count"]'));
    },
    true,
  );
  var url = Try("url", function () {
    return First(canonical(), metaProperty("og:url"), subreddit ? SITE + "/r/" + subreddit : null, location.href);
  });
  var bodyText = Try(
    "bodyText",
    function () {
      return Cap6000(renderedText(feed));
    },
    true,
  );
  return {
    pageKind: "subreddit",
    subreddit: subreddit,
    title: title,
    description: description,
    subscribers: subscribers,
    url: url,
    bodyText: bodyText,
    bodyLinks: Links(feed),
    warnings: warnings,
  };
}

var post = document.querySelector("shreddit-post");
var scope = post || document;
var bodyEl = Quiet(function () {
  return (
    scope.querySelector('[property="schema:articleBody"]') ||
    scope.querySelector('[slot="text-body"]') ||
    scope.querySelector(".md")
  );
});
var postSubreddit = Try("subreddit", function () {
  return postMatch[1];
});
var postId = Try("postId", function () {
  return postMatch[2];
});
var postTitle = Try("title", titleOf);
var author = Try(
  "author",
  function () {
    return First(
      post ? post.getAttribute("author") : null,
      textOf('a[href^="/user/"]'),
      textOf('[data-testid="post_author"]'),
    );
  },
  true,
);
var upvotes = Try(
  "upvotes",
  function () {
    var fromPost = post ? countOf(post.getAttribute("score")) : null;
    if (fromPost !== null) return fromPost;
    var content = byTestId("data-test-id", "post-content");
    var labelled = content ? content.querySelectorAll("[aria-label]") : [];
    for (var i = 0; i < labelled.length; i++) {
      var label = labelled[i].getAttribute("aria-label");
      if (/upvote/i.test(label)) return countOf(label);
    }
    return null;
  },
  true,
);
var commentCount = Try(
  "commentCount",
  function () {
    var fromPost = post ? countOf(post.getAttribute("comment-count")) : null;
    return fromPost !== null ? fromPost : countOf(textOf('[data-test-id="comments-page-link-num-comments"]'));
  },
  true,
);
var postUrl = Try("url", function () {
  return First(
    canonical(),
    metaProperty("og:url"),
    postSubreddit && postId ? SITE + "/r/" + postSubreddit + "/comments/" + postId : null,
    location.href,
  );
});
var postDescription = Try(
  "description",
  function () {
    return First(metaProperty("og:description"));
  },
  true,
);
var body = Try(
  "body",
  function () {
    return Cap6000(renderedText(bodyEl));
  },
  true,
);
return {
  pageKind: "post",
  subreddit: postSubreddit,
  postId: postId,
  title: postTitle,
  author: author,
  upvotes: upvotes,
  commentCount: commentCount,
  url: postUrl,
  description: postDescription,
  body: body,
  bodyLinks: Links(bodyEl),
  warnings: warnings,
};
