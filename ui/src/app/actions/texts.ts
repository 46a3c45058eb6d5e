// The words of the user actions, as menus, the palette and their toasts show them.

export const ACTION_TEXTS = {
  hide: "Hide",
  unhide: "Unhide",
  export: "Export",
  reclassify: "Reclassify with AI",
  focusInGraph: "Focus in graph",
  reclassifyToast: "Reclassifying with AI…",
  reclassifyToastDetail: "Review the proposed edits in the Drafts page.",
} as const;
