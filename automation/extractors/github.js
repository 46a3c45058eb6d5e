// GitHub repositories and their issues, pull requests and discussions.
/* @shared-rules */

var RESERVED = [
  "features", "pricing", "settings", "marketplace", "explore", "topics", "orgs", "sponsors", "notifications", "about",
  "login", "logout", "join", "new", "codespaces", "issues", "pulls", "dashboard", "search", "apps", "contact", "site",
  "security", "enterprise", "team", "collections", "trending", "events", "stars", "watching", "readme",
  "customer-stories", "git", "dependabot",
];
var ITEM_KINDS = { issues: "issue", pull: "pull", discussions: "discussion" };

var segments = pathSegments();
var pageKind = "other";
if (segments.length >= 4 && /^\d+$/.test(segments[3]) && ITEM_KINDS.hasOwnProperty(segments[2])) {
  pageKind = ITEM_KINDS[segments[2]];
} else if (segments.length === 2 && RESERVED.indexOf(segments[0].toLowerCase()) < 0) {
  pageKind = "repo";
}
if (pageKind === "other") {
  return otherAnswer("unsupported GitHub surface (" + location.pathname + "); refusing to extract to avoid stale DOM");
}

// "1.2k" is 1,200; "3,456" is 3,456.
function countOf(text) {
  var m = isText(text) ? text.match(/(\d[\d.,]*)\s*([km])?/i) : null;
  if (!m) return null;
  var n = parseFloat(m[1].replace(/,/g, ""));
  if (!isFinite(n)) return null;
  var unit = (m[2] || "").toLowerCase();
  return Math.round(n * (unit === "k" ? 1000 : unit === "m" ? 1000000 : 1));
}

function counter(id, suffix) {
  var el = document.getElementById(id);
  var fromCounter = el ? countOf(First(el.getAttribute("title"), el.textContent)) : null;
  if (fromCounter !== null) return fromCounter;
  var links = document.querySelectorAll("a[href]");
  for (var i = 0; i < links.length; i++) {
    var href = links[i].getAttribute("href") || "";
    if (href.slice(-suffix.length) !== suffix) continue;
    var strong = links[i].querySelector("strong");
    if (strong) return countOf(strong.textContent);
  }
  return null;
}

function firstOf(selectors) {
  for (var i = 0; i < selectors.length; i++) {
    var el = document.querySelector(selectors[i]);
    if (el) return el;
  }
  return null;
}

var owner = segments[0];
var repo = segments[1];
var repoFullName = owner + "/" + repo;
var url = null;
function readUrl() {
  return Try("url", canonicalUrl);
}

if (pageKind === "repo") {
  var readme = Quiet(function () {
    return firstOf(["article.markdown-body", "#readme .markdown-body"]);
  });
  var description = Try("description", function () {
    return First(textOf('[itemprop="about"]'), textOf("p.f4.my-3"), metaProperty("og:description"));
  });
  var primaryLanguage = Try(
    "primaryLanguage",
    function () {
      var fromRow = null;
      var rows = document.querySelectorAll(".BorderGrid-row [data-ga-click]");
      for (var i = 0; i < rows.length && !fromRow; i++) {
        if (/language/i.test(rows[i].getAttribute("data-ga-click"))) fromRow = rows[i].textContent;
      }
      return First(textOf('span[itemprop="programmingLanguage"]'), fromRow);
    },
    true,
  );
  var topics =
    Try(
      "topics",
      function () {
        var tags = document.querySelectorAll("a.topic-tag");
        if (tags.length === 0) tags = document.querySelectorAll('a[href*="/topics/"]');
        return unique(
          Array.prototype.map.call(tags, function (a) {
            return a.textContent;
          }),
        );
      },
      true,
    ) || [];
  var stars = Try(
    "stars",
    function () {
      return counter("repo-stars-counter-star", "/stargazers");
    },
    true,
  );
  var forks = Try(
    "forks",
    function () {
      return counter("repo-network-counter", "/forks");
    },
    true,
  );
  var readmeText = Try(
    "bodyText",
    function () {
      return Cap6000(renderedText(readme));
    },
    true,
  );
  var readmeLinks = Links(readme);
  url = readUrl();
  return {
    pageKind: "repo",
    owner: owner,
    repo: repo,
    repoFullName: repoFullName,
    description: description,
    primaryLanguage: primaryLanguage,
    topics: topics,
    stars: stars,
    forks: forks,
    bodyText: readmeText,
    bodyLinks: readmeLinks,
    url: url,
    warnings: warnings,
  };
}

var number = segments[3];
var body = Quiet(function () {
  return firstOf(['[data-testid="comment-body"]', ".comment-body", ".js-comment-body", ".markdown-body"]);
});
var title = Try("title", function () {
  return First(
    textOf('[data-testid="issue-title"]'),
    textOf(".js-issue-title"),
    textOf("bdi.markdown-title"),
    metaProperty("og:title"),
  );
});
var status = Try(
  "status",
  function () {
    var text = First(
      textOf('[class*="State--"]'),
      textOf(".State"),
      attrOf('[data-testid="header-state"]', "title"),
      textOf('[data-testid="header-state"]'),
    );
    if (!text) return null;
    if (/draft/i.test(text)) return "Draft";
    if (/merged/i.test(text)) return "Merged";
    if (/closed/i.test(text)) return "Closed";
    if (/open/i.test(text)) return "Open";
    return text;
  },
  true,
);
var labels =
  Try(
    "labels",
    function () {
      var els = document.querySelectorAll(
        '.js-issue-labels .IssueLabel, [data-testid="issue-labels"] .IssueLabel, a[href*="/labels/"]',
      );
      return unique(
        Array.prototype.map.call(els, function (el) {
          return First(el.getAttribute("data-name"), el.textContent);
        }),
      );
    },
    true,
  ) || [];
var assignees =
  Try(
    "assignees",
    function () {
      var box =
        document.querySelector('[data-testid="sidebar-assignees"]') ||
        document.querySelector('[id*="assignee" i]') ||
        document.querySelector(".js-issue-assignees") ||
        document;
      var els = box.querySelectorAll('[data-hovercard-type="user"], a[href^="/"]');
      return unique(
        Array.prototype.map.call(els, function (el) {
          var m = (el.getAttribute("href") || "").match(/^\/([A-Za-z0-9-]+)\/?$/);
          return m ? m[1] : (el.textContent || "").trim().replace(/^@/, "");
        }),
      );
    },
    true,
  ) || [];
var itemText = Try(
  "bodyText",
  function () {
    return Cap6000(renderedText(body));
  },
  true,
);
var itemLinks = Links(body);
url = readUrl();
return {
  pageKind: pageKind,
  owner: owner,
  repo: repo,
  repoFullName: repoFullName,
  number: number,
  title: title,
  status: status,
  labels: labels,
  assignees: assignees,
  bodyText: itemText,
  bodyLinks: itemLinks,
  url: url,
  warnings: warnings,
};
