/** How long ago an instant was, in the short form of lists and cards ("5m ago"). */
export function relativeTime(at: Date | number, now: number = Date.now()): string {
  const diff = now - (typeof at === "number" ? at : at.getTime());
  // Anything under a minute is "just now": the unrounded minutes decide, so half a minute
  // does not round up to "1m ago".
  if (!(diff / 60_000 >= 1)) return "just now";
  const minutes = Math.round(diff / 60_000);
  if (minutes < 60) return `${minutes}m ago`;
  const hours = Math.round(minutes / 60);
  if (hours < 24) return `${hours}h ago`;
  const days = Math.round(hours / 24);
  if (days < 30) return `${days}d ago`;
  const months = Math.round(days / 30);
  if (months < 12) return `${months}mo ago`;
  return `${Math.round(months / 12)}y ago`;
}
