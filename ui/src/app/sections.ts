import type { IconName } from "../kit/icons";

export type SectionId = "nodes" | "drafts" | "library" | "settings";

export interface SectionInfo {
  id: SectionId;
  label: string;
  icon: IconName;
}

/** The main window's sections, in sidebar order. */
export const SECTIONS: readonly SectionInfo[] = [
  { id: "nodes", label: "Memos", icon: "memo" },
  { id: "drafts", label: "Drafts", icon: "drafts" },
  { id: "library", label: "Tags & links", icon: "tagsLinks" },
  { id: "settings", label: "Settings", icon: "settings" },
];
