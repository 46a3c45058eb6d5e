// Every text the frame shows, in one place.
export const TEXTS = {
  collapseSidebar: "Collapse the sidebar",
  expandSidebar: "Expand the sidebar",
  sectionsNav: "Sections",
  vaultUnlocked: "Vault unlocked",
  hiddenVisible: "Hidden memos are visible",
  lock: "Lock",
  lockTitle: "Lock the vault",
  lockCollapsedTitle: "Vault unlocked (hidden memos are visible) - click to lock",
  lastCapture: "Last capture",
  noneYet: "none yet",
  captureUnavailable:
    "Your workspace folder can't be opened, so nothing can be saved right now. Open the main window to fix it.",
  captureNoWorkspace: "Set up your data location in the main window first.",
  newMemoName: "Untitled memo",
  backStacked: "Back",
  backToList: "Memos",
} as const;
