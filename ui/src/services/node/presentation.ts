// What every view shows of a memo: its date text, its icon, its short web address.

import { describeRule } from "./recurrence";

/** DD/MM/YYYY in local time. */
export function formatDate(date: Date): string {
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${pad(date.getDate())}/${pad(date.getMonth() + 1)}/${String(date.getFullYear()).padStart(4, "0")}`;
}

/** "05/03/2025", "05/03/2025 → 06/03/2025", then " · every week on Monday" with a rule; "" without a date. */
export function describeMemoTime(time: {
  date: Date | null | undefined;
  dateEnd?: Date | null;
  recurrenceRule?: string | null;
}): string {
  const { date, dateEnd, recurrenceRule } = time;
  if (!date) return "";
  let text = formatDate(date);
  if (dateEnd && dateEnd.getTime() > date.getTime()) text += ` → ${formatDate(dateEnd)}`;
  if (recurrenceRule) text += ` · ${describeRule(recurrenceRule, date)}`;
  return text;
}

export type MemoIcon = "mapPin" | "video" | "youtube" | "briefcase" | "globe" | "memo";

function hostOf(url: string): string | null {
  try {
    const host = new URL(url).hostname.toLowerCase();
    return host || null;
  } catch {
    return null;
  }
}

const onSite = (host: string, domain: string) => host === domain || host.endsWith(`.${domain}`);

export function memoIconFor(memo: {
  url?: string | null;
  tagNames?: readonly string[] | null;
  locationLabel?: string | null;
}): MemoIcon {
  const tags = (memo.tagNames ?? []).map((name) => name.toLowerCase());
  const has = (name: string) => tags.includes(name);
  if ((memo.locationLabel ?? "").trim() || has("place") || has("restaurant")) return "mapPin";

  const url = memo.url ?? "";
  const host = url ? hostOf(url) : null;
  if (host) {
    if (onSite(host, "youtube.com") || onSite(host, "youtu.be"))
      return url.toLowerCase().includes("/watch") || has("video") ? "video" : "youtube";
    if (/^maps\.google\./.test(host) || host === "maps.app.goo.gl" || onSite(host, "openstreetmap.org")) return "mapPin";
    if (onSite(host, "linkedin.com") || host.includes("careers.") || host.includes("jobs.")) return "briefcase";
  }

  if (has("video")) return "video";
  if (tags.some((name) => name.includes("youtube"))) return "youtube";
  if (has("company") || has("job") || has("employer")) return "briefcase";
  return url ? "globe" : "memo";
}

/** Host (without a leading "www.") and path, the path left out when it is "/"; null when unparsable. */
export function shortUrl(url: string): string | null {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return null;
  }
  const host = parsed.hostname.replace(/^www\./i, "");
  return parsed.pathname === "/" ? host : `${host}${parsed.pathname}`;
}
