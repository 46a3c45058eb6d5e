// Every word the tag picker shows.

export const TEXTS = {
  pickerDefaultLabel: "Tag",
  pickerSearchCreate: "Search or create…",
  pickerSearch: "Search tags…",
  pickerCreate: (q: string) => `Create “${q}”`,
  pickerCreateTitle: (q: string) => `Create a new tag named “${q}” and apply it`,
  pickerCreating: (q: string) => `Creating “${q}”…`,
  pickerNoMore: "No more tags",
  pickerNoMatch: (q: string) => `No match for “${q}”`,
} as const;
