// Fills the Tags & links section.

import { tagsLinksPage } from "../app/screens";
import { TagsLinksPage } from "./TagsLinksPage";

export function installTagsLinks(): void {
  tagsLinksPage.fill(TagsLinksPage);
}
