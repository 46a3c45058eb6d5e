// The export dialog's texts.

/** "s" after a number that is not 1. */
export const s = (n: number) => (n === 1 ? "" : "s");

export const EXPORT_TEXTS = {
  title: (label: string) => `Export ${label}`,
  runningTitle: (label: string) => `Exporting ${label}…`,
  chooseHelp: "Choose where to export.",
  markdownChoice: "Markdown files",
  markdownChoiceHelp: "One file per memo in a folder you pick.",
  markdownChoiceNote: (n: number) => `Includes ${n} hidden memo${s(n)} as readable file${s(n)} (vault unlocked).`,
  notesChoice: "Apple Notes",
  notesChoiceHelp: `Into a "Quenlow" folder in the Notes app.`,
  notesChoiceNote: "Hidden memos are always skipped.",
  confirmHelp: (n: number) =>
    `The vault is unlocked: ${n} hidden memo${s(n)} will be exported as readable file${s(n)}. Lock the vault first to leave them out.`,
  runningMarkdown: "Writing Markdown files and copying images.",
  runningNotes: "Writing memos into Apple Notes.",
  failed: "Export failed",
  complete: "Export complete",
  cancel: "Cancel",
  export: "Export",
  close: "Close",
  done: "Done",
  writtenTo: (folder: string) => `Files written to ${folder}`,
  memosExported: (n: number) => `memo${s(n)} exported`,
  imagesCopied: (n: number) => `image${s(n)} copied`,
  imagesMissing: (n: number) => `image${s(n)} could not be found`,
  skippedHidden: (n: number) => `hidden memo${s(n)} skipped`,
  hiddenExported: (n: number) => `hidden memo${s(n)} exported as readable file${s(n)} (vault unlocked)`,
  orphans: (n: number) =>
    `${n} exported file${s(n)} no longer match a memo in Quenlow. They were left in place - clean up if you wish:`,
  notesCreated: (n: number) => `note${s(n)} created`,
  notesUpdated: (n: number) => `note${s(n)} updated`,
  notesUnmapped: (n: number) => `note${s(n)} could not be tracked for future updates`,
} as const;
