// The Drafts page's own words, and the small rules that make its counted texts.

import type { EditCounts } from "./editReview";
import type { ReviewCounts } from "./review";

export const TEXTS = {
  title: "Drafts",
  empty:
    'No drafts yet. Use "Classify in background" from the capture box, or have an MCP-enabled agent submit a draft or batch of edits, and the result will land here for review.',
  queued: "Queued",
  ready: "Ready for review",
  failed: "Failed",
  classifying: "Classifying…",
  reclassifying: "Reclassifying…",
  proposing: "Proposing vocabulary…",
  discardDraft: "Discard draft",
  discardTip: "Discard",
  approveDraft: "Approve draft",
  approveTip: "Approve",
  dismiss: "Dismiss",
  retry: "Retry",
  discard: "Discard",
  saving: "Saving…",
  waiting: "…",
  nothing: "Nothing to save",
  approve: "Approve",
  noteVocabulary: "Approving creates the accepted vocabulary, then writes everything to the graph.",
  noteWrites: "Approving writes these memos & links to the graph.",
  refineLabel: "Ask the AI to change something",
  refinePlaceholder: "Ask the AI to change something - “merge the two galleries”…",
  editsSaved: "Edits saved",
  savedToGraph: "Saved to graph",
  noSuggestions: "No suggestions",
  proposeVocabulary: "Propose new tags & links",
  gapHeadline: "Some memos fell back to broad tags",
  gapLine: "better tags & link types likely exist",
  fitHeadline: "Vocabulary looks right for this capture",
  fitLine: "you can still ask for new tags & links",
} as const;

/** "{n} word" with an "s" when n is not 1. */
export const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

export const couldNotSave = (message: string) => `Couldn't save: ${message}`;
export const fromAgent = (name: string) => `From ${name}`;
export const editsFromAgent = (name: string) => `Edits from ${name}`;
export const submittedBy = (name: string) => `Submitted by ${name}`;

export function unsearchableNotice(n: number): string {
  return n === 1
    ? "1 memo was not searchable while this draft was classified, so it may propose a memo that already exists."
    : `${n} memos were not searchable while this draft was classified, so it may propose a memo that already exists.`;
}

/** The card's age: "just now", "{m}m ago" or "{h}h ago". */
export function ageText(queuedAtMs: number, nowMs: number): string {
  const seconds = Math.floor((nowMs - queuedAtMs) / 1000);
  if (seconds < 60) return "just now";
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return `${minutes}m ago`;
  return `${Math.floor(minutes / 60)}h ago`;
}

/** The approve button of a draft review. */
export function approveLabel(
  counts: ReviewCounts | null,
  accepted: { tags: number; edgeTypes: number },
  saving: boolean,
): { label: string; enabled: boolean } {
  if (saving) return { label: TEXTS.saving, enabled: false };
  if (!counts) return { label: TEXTS.waiting, enabled: false };
  const parts = [
    counts.newMemos && plural(counts.newMemos, "memo"),
    counts.newLinks && plural(counts.newLinks, "link"),
    counts.tagAdditions && plural(counts.tagAdditions, "tag addition"),
    counts.updatedMemos && plural(counts.updatedMemos, "memo update"),
  ].filter(Boolean) as string[];
  const vocabulary = [accepted.tags && plural(accepted.tags, "tag"), accepted.edgeTypes && plural(accepted.edgeTypes, "link type")].filter(
    Boolean,
  ) as string[];
  if (parts.length === 0 && vocabulary.length === 0) return { label: TEXTS.nothing, enabled: false };
  let label = TEXTS.approve;
  if (parts.length > 0) label += ` · ${parts.join(", ")}`;
  if (vocabulary.length > 0) label += `${parts.length > 0 ? " + " : " · "}${vocabulary.join(", ")}`;
  return { label, enabled: true };
}

const EDIT_PARTS: [keyof EditCounts, string][] = [
  ["tagAdds", "tag add"],
  ["tagRemoves", "tag remove"],
  ["searchTermAdds", "term add"],
  ["searchTermRemoves", "term remove"],
  ["fieldEdits", "field edit"],
  ["linkAdds", "link add"],
  ["linkRemoves", "link remove"],
  ["deletes", "deletion"],
];

/** The save button of an edit review. */
export function editSaveLabel(counts: EditCounts | null, saving: boolean): { label: string; enabled: boolean } {
  if (!counts) return { label: TEXTS.waiting, enabled: false };
  if (saving) return { label: TEXTS.saving, enabled: false };
  const parts = EDIT_PARTS.filter(([key]) => counts[key] > 0).map(([key, word]) => plural(counts[key], word));
  if (parts.length === 0) return { label: TEXTS.nothing, enabled: false };
  return { label: `Save ${parts.join(", ")}`, enabled: true };
}

export function editChangeTotal(counts: EditCounts): number {
  return EDIT_PARTS.reduce((sum, [key]) => sum + counts[key], 0);
}

/** The toast detail: the non-zero parts joined by " · ", or none. */
export function toastDetail(parts: [number, string][]): string | undefined {
  const shown = parts.filter(([n]) => n > 0).map(([n, word]) => plural(n, word));
  return shown.length > 0 ? shown.join(" · ") : undefined;
}

/** The message of the deepest error in a failure's cause chain that has one. */
export function deepestMessage(error: unknown): string {
  let message: string | null = null;
  let current: unknown = error;
  const seen = new Set<unknown>();
  while (current !== undefined && current !== null && !seen.has(current)) {
    seen.add(current);
    if (typeof current === "string") {
      message = current;
      break;
    }
    if (current instanceof Error || typeof current === "object") {
      const text = (current as { message?: unknown }).message;
      if (typeof text === "string" && text) message = text;
      current = (current as { cause?: unknown }).cause;
      continue;
    }
    break;
  }
  return message ?? String(error);
}

/** Under a tag removal: the tags on the memo that go with it. */
export function removesImpliers(tag: string, impliers: readonly string[]): string {
  const names = impliers.length === 1 ? impliers[0] : `${impliers.slice(0, -1).join(", ")} and ${impliers[impliers.length - 1]}`;
  return `Removing “${tag}” also removes ${names}, which ${impliers.length === 1 ? "implies" : "imply"} it.`;
}
