// Every word the memo detail's file section shows.

export const FILE_TEXTS = {
  eyebrow: "File",
  unavailable: "Unavailable",
  open: "Open",
  preview: "Preview",
  openWith: "Open with…",
  reveal: "Reveal",
  reattach: "Re-attach",
  remove: "Remove",
  attach: "Attach file",
  chooseFile: "Choose a file to reference",
  chooseApp: "Choose an application",
  applications: "Applications",
} as const;
