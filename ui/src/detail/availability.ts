// Which of the detail's memo actions this build can carry out. An action whose feature is
// not in the build yet is not offered (rather than offered and doing nothing); each feature
// turns its flag on when it lands.

export const MEMO_ACTIONS = {
  /** Hide and Unhide: the vault. */
  hide: false,
  /** Export of this memo alone: the Markdown export. */
  export: false,
  /** Reclassify with AI: the classification queue. */
  reclassify: false,
  /** Focus in graph: the graph view of the memo browser. */
  focusInGraph: false,
} as const;
