// The Workspace section's texts.

export const WORKSPACE_TEXTS = {
  title: "Workspace",
  description:
    "A workspace is a folder holding one knowledge graph - your memos, tags and links - plus its own settings. Switching workspaces switches which graph Quenlow opens. Each folder is a separate, self-contained workspace.",
  localOnly: "Local only",
  loading: "Loading…",
  current: "Current workspace",
  none: "No workspace",
  move: "Move to a new folder…",
  known: "Known workspaces",
  active: "Active",
  switch: "Switch",
  remove: "Remove",
  chooseNewLocation: "Choose new location…",
  moveTargetTaken: "The selected folder already contains a Quenlow workspace. Choose an empty folder.",
  noActive: "There is no active workspace to move",
  moveTitle: "Move workspace",
  from: "From",
  to: "To",
  moveDescription: "Your workspace will be copied to the new folder and the original will be removed.",
  moveConfirm: "Move workspace",
  switchTitle: "Switch workspace",
  folder: "Folder",
  switchDescription: "The app will switch to this workspace.",
  chooseTitle: "Choose new location",
  existingWorkspace: "Existing workspace",
  newWorkspace: "New workspace",
  chooseExisting: "An existing Quenlow workspace was found in this folder. The app will switch to it.",
  chooseNew: "No existing workspace found in this folder. A new one will be created here.",
  confirm: "Confirm",
  cancel: "Cancel",
  applying: "Applying…",
  switchFailed: "Failed to switch workspace",
} as const;

/** The view shown in place of the main window when the active workspace cannot be opened. */
export const UNAVAILABLE_TEXTS = {
  title: "Workspace unavailable",
  intro: "Quenlow couldn't open the folder that holds your memos:",
  explanation:
    "The folder may have been moved, renamed, or deleted, or it may be on a disk that isn't connected. Your data has not been changed: once the folder is reachable again, everything in it is intact.",
  locate: "Locate the folder…",
  startNew: "Start a new workspace…",
  notFound:
    'No Quenlow workspace was found in that folder. If your workspace folder still exists, pick it directly; to begin again instead, use "Start a new workspace".',
  others: "Or switch to another workspace:",
} as const;

/** The Workspace section's card of export and imports. */
export const TRANSFER_TEXTS = {
  sectionTitle: "Workspace",
  exportLabel: "Export",
  exportHint:
    "Export every memo as plain Markdown files (one per memo) into a folder you choose. Re-running the export into the same folder updates files in place.",
  exportButton: "Export all memos…",
  folderLabel: "Import folder",
  folderHint:
    "Turn a folder of files into memos - one memo per file, referencing each file in place (contents are never read or copied). Files in subfolders are included.",
  folderButton: "Import a folder…",
  vaultLabel: "Import Markdown vault",
  vaultHint:
    "Import Obsidian or plain Markdown notes as full memos - the note text is kept, #tags and frontmatter tags become tags, and [[wikilinks]] become links. The vault itself is never changed.",
  vaultButton: "Import a vault…",
} as const;
