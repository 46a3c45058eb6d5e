// Every word the Tags & links page shows.

export type VocabularyKindName = "tag" | "link type";

const memos = (n: number) => (n === 1 ? "memo" : "memos");

export const TEXTS = {
  title: "Tags & links",
  lead: "Vocabulary the classifier uses to file new captures.",
  somethingWrong: "Something went wrong",
  loading: "Loading…",
  clearSearch: "Clear search",
  save: "Save",
  cancel: "Cancel",
  delete: "Delete",
  descriptionPlaceholder: "Add a description…",
  createDescriptionPlaceholder: "Description (optional)",
  create: (query: string) => `Create “${query}”`,
  deleteLabel: (name: string) => `Delete ${name}`,
  deleteHidden: (n: number, kind: VocabularyKindName) =>
    `${n} hidden ${memos(n)} use this ${kind} and will lose it. Delete anyway?`,
  deleteLocked: (kind: VocabularyKindName) =>
    `The vault is locked, so memos hidden in it can't be checked. Any hidden memo using this ${kind} will lose it. Delete anyway?`,
  colorOf: (name: string) => `Color of ${name}`,
  newColor: "Color",

  tags: {
    eyebrow: "Tags",
    search: "Search tags & descriptions…",
    add: "Add tag",
    namePlaceholder: "Tag name",
    noMatch: (query: string) => `No tags match “${query}”.`,
    none: "No tags yet.",
    editColor: "Edit tag color",
    rename: "Click to rename",
    impliedBy: (n: number) => `← implied by ${n}`,
    alsoImplies: "also implies",
    implies: "implies",
    pickerLabel: "implied tag",
    unknown: (id: string) => `unknown (${id})`,
    uses: (n: number) => `${n} ${n === 1 ? "use" : "uses"}`,
    usesLabel: (n: number, name: string) => `Show the ${n} ${memos(n)} tagged ${name}`,
    usesTitle: (name: string) => `Show memos tagged ${name}`,
    hidden: (n: number) => `${n} hidden ${memos(n)} use this tag`,
    removeImplication: (name: string) => `Remove the implication of ${name}`,
    collapse: (name: string) => `Collapse ${name}`,
    expand: (name: string) => `Expand ${name}`,
  },

  linkTypes: {
    eyebrow: "Link types",
    search: "Search link types…",
    add: "Add link type",
    namePlaceholder: "Link type name",
    noMatch: (query: string) => `No link types match “${query}”.`,
    none: "No link types yet.",
    editColor: "Edit color",
    uses: (n: number) => `${n} ×`,
    usesLabel: (n: number, name: string) => `Show the ${n} ${memos(n)} using ${name}`,
    usesTitle: (name: string) => `Show memos linked with ${name}`,
    hidden: (n: number) => `${n} hidden ${memos(n)} use this link type`,
  },
} as const;

/** The neutral colour of a chip whose tag is not in the list. */
export const UNKNOWN_TAG_COLOR = "oklch(0.72 0.01 250)";
