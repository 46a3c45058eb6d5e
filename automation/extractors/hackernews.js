// Hacker News item pages: a story (with its title line) or a single comment.
/* @shared-rules */

if (location.pathname.indexOf("/item") !== 0) {
  return otherAnswer("unsupported Hacker News surface (" + location.pathname + "); only item pages are supported");
}
var fatitem = document.querySelector(".fatitem");
if (!fatitem) {
  return otherAnswer("unsupported Hacker News surface (" + location.pathname + "); only item pages are supported");
}
var isStory = fatitem.querySelector(".titleline") !== null;

// The first run of digits in a text, with thousands commas.
function integerIn(text) {
  if (!isText(text)) return null;
  var m = text.match(/\d[\d,]*/);
  return m ? parseInt(m[0].replace(/,/g, ""), 10) : null;
}

var itemId = Try("itemId", function () {
  var m = (queryParam("id") || "").match(/\d+/);
  return m ? m[0] : null;
});

if (!isStory) {
  var commentAuthor = Try("author", function () {
    return First(textOf(".fatitem .hnuser"));
  });
  var commentText = Try("text", function () {
    return textOf(".fatitem .commtext");
  });
  return {
    pageKind: "comment",
    itemId: itemId,
    author: commentAuthor,
    text: commentText,
    bodyLinks: Links(document.querySelector(".fatitem .commtext")),
    warnings: warnings,
  };
}

var title = Try("title", function () {
  return First(textOf(".fatitem .titleline a"));
});
var linkedDomain = Try("linkedDomain", function () {
  var link = document.querySelector(".fatitem .titleline a");
  var host = link ? hostOf(Resolve(link.getAttribute("href"))) : null;
  return First(host, textOf(".fatitem .sitestr"));
});
var score = Try("score", function () {
  return integerIn(textOf(".fatitem .score"));
});
var commentCount = Try(
  "commentCount",
  function () {
    var links = document.querySelectorAll(".fatitem .subline a");
    for (var i = 0; i < links.length; i++) {
      if (/comment/i.test(links[i].textContent || "")) return integerIn(links[i].textContent);
    }
    return null;
  },
  true,
);
var author = Try("author", function () {
  return First(textOf(".fatitem .hnuser"));
});
var text = Try(
  "text",
  function () {
    return Cap5999(First(textOf(".fatitem .toptext"), textOf(".fatitem .commtext")));
  },
  true,
);

return {
  pageKind: "story",
  itemId: itemId,
  title: title,
  linkedDomain: linkedDomain,
  score: score,
  commentCount: commentCount,
  author: author,
  text: text,
  bodyLinks: Links(document.querySelector(".fatitem .toptext") || document.querySelector(".fatitem .commtext")),
  warnings: warnings,
};
