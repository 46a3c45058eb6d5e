// Texts of the classification queue: labels of its items, the failures it gives them, and its
// notifications.

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

export const QUEUE_TEXTS = {
  captureError: "Capture error",
  folderImportLabel: (n: number) => `Folder import · ${plural(n, "file")}`,
  agentEditsLabel(agent: string, memos: number, links: number): string {
    if (memos > 0 && links > 0) return `${agent} edited ${plural(memos, "memo")} + ${plural(links, "link")}`;
    if (memos > 0) return `${agent} edited ${plural(memos, "memo")}`;
    if (links > 0) return `${agent} edited ${plural(links, "link")}`;
    return agent;
  },
  interruptedTitle: "Interrupted",
  interruptedDetail: "This classification was still running when the app quit. Retry to run it again.",
  stalledTitle: "Classification stalled",
  stalledDetail: (minutes: number) =>
    `This classification made no progress for ${minutes} minute${minutes === 1 ? "" : "s"} and was stopped. Retry to run it again.`,
  notAvailable: "Classification is not available in this build yet.",
  reclassificationReady: "Reclassification ready",
  editsFrom: (agent: string) => `Edits from ${agent}`,
  editsBody: (memos: number, linkOps: number) => `${plural(memos, "memo")}, ${plural(linkOps, "link op")}`,
  draftFrom: (agent: string) => `Draft from ${agent}`,
  classificationReady: "Classification ready",
  draftBody: (label: string, memos: number, links: number) => `${label} - ${plural(memos, "memo")}, ${plural(links, "link")}`,
  classificationFailed: "Classification failed",
  failedBody: (label: string, title: string) => `${label} - ${title}`,
  persistFailed: "[classificationQueue] Failed to persist queue:",
  loadFailed: "[classificationQueue] Failed to load persisted queue:",
} as const;
