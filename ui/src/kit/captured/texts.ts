// Every word a captured context's card shows, wherever it is shown (the capture panel, the
// classification queue, the drafts).

export const CARD = {
  grabbing: "Grabbing your context…",
  errorTitle: "Couldn't read your active window",
  selfTitle: "No outside context",
  selfSubtitle: "Use Guidelines to add a note, then classify",
  unknownTrack: "(unknown track)",
  untitledNote: "(untitled note)",
  noSubject: "(no subject)",
  untitledPage: "(untitled page)",
  locked: "Locked",
  genericWarning: "Some details couldn't be read from this page. The rest was captured.",
  fieldWarning: (labels: string) => `Some details couldn't be read from this page (${labels}). The rest was captured.`,
} as const;

/**
 * Whether a failed extraction's reason is the capture script's "no debugging port" one
 * ("{browser} has no debugging port open. Quit it and start it again with
 * --remote-debugging-port=9222, then capture again.").
 */
export function isNoPortReason(reason: string): boolean {
  return reason.includes(" has no debugging port open. ") && reason.includes("--remote-debugging-port=");
}

/** How a field that could not be read is named in the warning line. */
export const FIELD_LABELS: Readonly<Record<string, string>> = {
  title: "the title",
  channel: "the channel",
  channelName: "the channel",
  channelHandle: "the channel handle",
  channelId: "the channel id",
  channelUrl: "the channel link",
  channelDescription: "the channel description",
  videoId: "the video id",
  timestampSeconds: "the timestamp",
  timestamp: "the timestamp",
  authorName: "the author",
  author: "the author",
  score: "the score",
  commentCount: "the comment count",
  linkedDomain: "the linked site",
  itemId: "the item id",
  displayName: "the name",
  name: "the name",
  handle: "the handle",
  text: "the text",
  bio: "the bio",
  statusId: "the tweet id",
  tweetUrl: "the link",
  profileUrl: "the link",
  url: "the link",
  articleUrl: "the link",
  description: "the description",
  siteName: "the site name",
  pageKind: "the page type",
  language: "the language",
  lastModified: "the last edited date",
  status: "the status",
  labels: "the labels",
  assignees: "the assignees",
  number: "the number",
  repoFullName: "the repository",
  repo: "the repository",
  owner: "the repository",
  asin: "the product id",
  price: "the price",
  currency: "the currency",
  rating: "the rating",
  ratingCount: "the rating count",
  brand: "the brand",
  image: "the image",
  tagline: "the tagline",
  upvotes: "the upvotes",
  maker: "the maker",
  slug: "the slug",
  subreddit: "the subreddit",
  postId: "the post id",
  director: "the director",
  year: "the year",
  runtime: "the runtime",
  contentType: "the type",
  imdbId: "the title id",
  shortcode: "the post id",
  username: "the username",
  fullName: "the name",
  caption: "the caption",
  likes: "the like count",
  postedAt: "the post date",
  followers: "the follower count",
  following: "the following count",
  posts: "the post count",
  avatarUrl: "the profile photo",
};
export const OTHER_FIELD_LABEL = "some content";

export const FILE_REFERENCE_LOG = "[captureFileReference] could not attach file reference";
