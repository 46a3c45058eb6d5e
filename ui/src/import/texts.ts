// Every word the two import dialogs and their toasts show.

const plural = (n: number, word: string, many = `${word}s`) => (n === 1 ? word : many);
const thousands = (n: number) => n.toLocaleString("en-US");
// Files gone (or unreadable) by the time of the import: named while a few, else counted.
const SKIPPED_NAMED = 3;
const vanished = (names: readonly string[], noun: string) =>
  names.length === 0
    ? ""
    : names.length <= SKIPPED_NAMED
      ? `. Skipped, no longer readable: ${names.join(", ")}`
      : `. Skipped ${names.length} ${plural(names.length, noun)} no longer readable.`;

export const VAULT_TEXTS = {
  chooserTitle: "Choose a Markdown vault to import",
  alreadyRunningTitle: "Import already running",
  alreadyRunningDetail: "Wait for the current vault import to finish before starting another.",
  nothingTitle: "Nothing to import",
  allImported: "Every note in this folder is already imported.",
  noNotes: "No Markdown notes were found in this folder.",
  doneTitle: "Vault imported",
  done: (memos: number, links: number, skipped: readonly string[] = []) =>
    `${memos} ${plural(memos, "memo")} and ${links} ${plural(links, "link")} added${vanished(skipped, "note")}`,
  failedTitle: "Import failed",
  batchLabel: (k: number) => `Vault import · ${k} untagged ${plural(k, "note")}`,
  scanningTitle: "Reading vault…",
  scanningHelp: "Reading Markdown notes and their tags and links.",
  confirmTitle: "Import Markdown vault",
  confirmHelp:
    "Each note becomes a memo: its text is kept, tags become tags (nested tags keep their hierarchy), and [[wikilinks]] become links. The folder itself is never changed.",
  notes: (n: number) => `${n} ${plural(n, "note")}`,
  willBecome: " will become memos",
  skipped: (k: number) => ` (${k} already imported, skipped)`,
  unreadable: (k: number) => ` (${k} unreadable, skipped)`,
  tags: (n: number) => `${n} ${plural(n, "tag")}`,
  newTags: (m: number) => ` (${m} new)`,
  allExisting: " (all existing)",
  links: (n: number) => `${n} ${plural(n, "link")}`,
  betweenNotes: " between notes",
  classify: "Classify untagged notes with AI",
  classifyHelp:
    "Notes without any tags are classified in the background, in batches run one at a time, and land in Drafts to review & save - nothing is saved automatically.",
  estimate: (tokens: number, batches: number) =>
    `Estimated AI usage: about ${thousands(tokens)} tokens across ${batches} ${plural(batches, "batch", "batches")}.`,
  cancel: "Cancel",
  importN: (n: number) => (n > 0 ? `Import ${n}` : "Import"),
  importingTitle: "Importing vault…",
  progress: (done: number, total: number) => `${done} of ${total} ${plural(total, "note")} imported.`,
  background: "Continue in background",
  close: "Close",
} as const;

export const FOLDER_TEXTS = {
  chooserTitle: "Choose a folder to import as memos",
  nothingTitle: "Nothing to import",
  nothingDetail: "No importable files were found.",
  classifyingTitle: "Importing folder",
  classifying: (n: number) => `Classifying ${n} ${plural(n, "file")} - review in Drafts`,
  doneTitle: "Folder imported",
  done: (k: number, skipped: readonly string[] = []) => `${k} ${plural(k, "memo")} added${vanished(skipped, "file")}`,
  failedTitle: "Import failed",
  scanningTitle: "Scanning folder…",
  scanningHelp: "Listing files (contents are never read).",
  confirmTitle: "Import folder",
  noFiles: "No importable files were found in this folder.",
  willBecome: (n: number) => ` ${plural(n, "file")} will each become a memo referencing the file in place.`,
  chooseDepth: " Choose how many levels of subfolders to include.",
  unreadable: (k: number) => ` ${k} unreadable ${plural(k, "entry", "entries")} skipped.`,
  depthLabel: "Include subfolders",
  allLevels: "All levels",
  thisFolder: "This folder only",
  levels: (k: number) => `${k} ${plural(k, "level")} deep`,
  classify: "Classify with AI ",
  metadataOnly: "(metadata only)",
  classifyHelp:
    "Runs in the background and proposes one draft (one memo per file, with tags & links) in Drafts to review & save - nothing is saved automatically. Otherwise the memos are imported untagged for you to organize.",
  cancel: "Cancel",
  importN: (n: number) => (n > 0 ? `Import ${n}` : "Import"),
  close: "Close",
} as const;
