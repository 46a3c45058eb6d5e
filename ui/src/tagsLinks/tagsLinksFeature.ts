// Fills the Tags & links section, whose code loads when the section is first drawn.

import { tagsLinksPage } from "../app/screens";
import { lazyScreen } from "../kit/lazyScreen";

export function installTagsLinks(): void {
  tagsLinksPage.fill(lazyScreen(() => import("./TagsLinksPage").then((m) => m.TagsLinksPage)));
}
