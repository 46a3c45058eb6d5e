// Texts the detail derives from a memo's values: the creation time, the short form of its
// web address and the size of its cover.

/** Two-digit month and day and the year in the user's locale order, " · ", and 24-hour time. */
export function capturedAt(at: Date, locale?: string): string {
  const date = at.toLocaleDateString(locale, { month: "2-digit", day: "2-digit", year: "numeric" });
  const time = at.toLocaleTimeString(locale, { hour: "2-digit", minute: "2-digit", hourCycle: "h23" });
  return `${date} · ${time}`;
}

const unit = (n: number, name: string) => `${n} ${name}${n === 1 ? "" : "s"} ago`;

/** "just now", "<n> minute(s) ago", … "<n> year(s) ago". */
export function capturedAgo(at: Date, now: number = Date.now()): string {
  const diff = now - at.getTime();
  if (!(diff >= 60_000)) return "just now";
  const minutes = Math.round(diff / 60_000);
  if (minutes < 60) return unit(minutes, "minute");
  const hours = Math.round(minutes / 60);
  if (hours < 24) return unit(hours, "hour");
  const days = Math.round(hours / 24);
  if (days < 30) return unit(days, "day");
  const months = Math.round(days / 30);
  if (months < 12) return unit(months, "month");
  return unit(Math.max(1, Math.round(days / 365)), "year");
}

const SHORT_LIMIT = 40;

/** Host without "www.", the path unless it is "/", and the query; cut to 37 characters and "…"
 *  past 40. An address that does not parse is cut the same way. */
export function urlShortForm(url: string): string {
  let text = url;
  try {
    const parsed = new URL(url);
    const host = parsed.host.replace(/^www\./i, "");
    text = `${host}${parsed.pathname === "/" ? "" : parsed.pathname}${parsed.search}`;
    if (!host) text = url;
  } catch {
    text = url;
  }
  return text.length > SHORT_LIMIT ? `${text.slice(0, 37)}…` : text;
}

/** "<n> B", "<x.y> KB" or "<x.y> MB". */
export function byteSizeText(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1_048_576) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / 1_048_576).toFixed(1)} MB`;
}

/** The first characters of a memo's id, as the breadcrumb shows it. */
export function crumbId(id: string): string {
  return id.slice(0, 12);
}
