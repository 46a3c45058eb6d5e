// Every text of the Settings page's frame and of its general sections.
export const SETTINGS_TEXTS = {
  title: "Settings",
  product: "quenlow",
  revisionTitle: "Commit this build was made from",
  openWorkspaceFolder: "Open workspace folder",
  // The host already falls back to opening the enclosing folder; this is when that failed too.
  openWorkspaceFolderFailed: "Failed to open the workspace folder",
  shortcutsTitle: "Shortcuts",
  globalCapture: "Global capture",
  globalCaptureHint: "System-wide shortcut to capture from any app.",
  commandBar: "Command bar",
  commandBarHint: "In-app shortcut to open the command bar.",
  listNavigation: "List navigation",
  // Linux has no Command key: Ctrl is the key that jumps.
  listNavigationHint:
    "Keys that move the focus ring through the memo list, alongside the arrow keys. Hold Ctrl with either to jump to the top or bottom.",
  moveDown: "Move down",
  moveUp: "Move up",
  clear: "Clear",
  resetToDefault: "Reset to default",
  combination: "Combination",
  pressKeys: "Press keys…",
  noShortcut: "No shortcut set",
  loading: "Loading…",
  recordNew: "Record new",
  registerFailed: "Failed to register shortcut",
  // A global grab of the command bar's keys would take them from Quenlow's own window.
  globalTakesCommandBar: (keys: string) => `${keys} opens the command bar. Choose another combination for the global capture.`,
  commandBarTakesGlobal: (keys: string) => `${keys} is the global capture shortcut. Choose another combination for the command bar.`,
  failed: "Failed",
  keyRecorderTitle: "Click, then press a key",
  pressAKey: "Press a key…",
  startupTitle: "Startup",
  startupDescription: "How Quenlow behaves when it launches.",
  openOnLaunch: "Open the main window on launch",
  openOnLaunchHint:
    "Show the main window when Quenlow starts. Turn this off to launch straight to the tray - you can always open the window from there or with a capture.",
  updatesTitle: "Updates",
  notAvailable: "not available yet",
} as const;

/** Titles and bodies of the sections other features fill, while they are not in the build. */
export const SLOT_TEXTS = {
  setup: { title: "Setup", body: "The guided setup is not available yet in this build." },
  database: { title: "Workspace", body: "Workspace settings are not available yet in this build." },
  ai: { title: "AI providers", body: "AI provider settings are not available yet in this build." },
  shortcut: { title: "Shortcuts", body: "Shortcut settings are not available yet in this build." },
  startup: { title: "Startup", body: "Startup settings are not available yet in this build." },
  notifications: { title: "Notifications", body: "Notification settings are not available yet in this build." },
  vault: { title: "Vault", body: "Vault settings are not available yet in this build." },
  mcp: { title: "External control", body: "External control settings are not available yet in this build." },
  updates: { title: "Updates", body: "Updates are not available yet in this build." },
} as const;
