// Fills the Memos section with the memo browser.

import { memoBrowser } from "../app/screens";
import { MemoBrowser } from "./MemoBrowser";

export function installMemos(): void {
  memoBrowser.fill(MemoBrowser);
}
