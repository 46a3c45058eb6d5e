// Texts of the map, timeline and graph views and their preview card.

const plural = (n: number, one: string, many: string) => (n === 1 ? one : many);

export const VIEW_TEXTS = {
  selected: "Selected",
  hidden: "Hidden",
  hiddenTitle: "Hidden - visible only while the vault is unlocked",
  close: "Close",
  untitled: "Untitled",
  focus: "Focus",
  expand: "Expand",
  hide: "Hide",
  delete: "Delete",
  cancel: "Cancel",
  deleteQuestion: "Delete this memo and its links?",
  links: (n: number) => `${n} ${plural(n, "link", "links")}`,

  // Timeline
  timelineEmpty: "No memos with a date to display on the timeline.",
  captured: (n: number) => `${n} captured`,
  top: "Top",
  jump: "Jump",
  span: "Span",
  years: (n: number) => `${n} ${plural(n, "year", "years")}`,
  openMemo: (name: string) => `Open ${name}`,
  timeline: "Timeline",
  monthBar: (month: string, n: number) => `${month}: ${n}`,

  // Map
  mapEmpty: "No memos with a location to display on the map.",
  mapOffline: "The map works only while you're online. Reconnect to see your places.",
  placesMapped: (n: number) => `${n} ${plural(n, "place", "places")} mapped`,

  // Graph
  graphEmpty: "No memos to display in the graph.",
  preparing: "Preparing graph...",
  releasePosition: "Release position",
  graphLabel: (n: number) => `Graph of ${n} ${plural(n, "memo", "memos")}`,
};
