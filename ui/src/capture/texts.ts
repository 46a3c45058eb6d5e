// Every word the capture panel and its context cards show.

export const TEXTS = {
  dragLabel: "Drag to move the capture window",
  guidelinesPlaceholder: "Guidelines for the AI (optional)…",
  keepGuidelines: "Keep for next capture",
  addGuidelines: "Add agent guidelines",
  escHint: "esc",
  memoLimit: "Memo limit",
  lowerLimit: "Lower the memo limit",
  raiseLimit: "Raise the memo limit",
  classify: "Classify in background",
  returnKey: "⏎",
  enqueueFailed: (message: string) => `Couldn't queue this capture: ${message}`,
  enqueueLog: "[bg-classify] failed to enqueue background classification",
  crashed: "Capture crashed",
} as const;

export function memoLimitText(limit: number | null): string {
  if (limit === null) return "No memo limit";
  return limit === 1 ? "Max 1 memo" : `Max ${limit} memos`;
}
