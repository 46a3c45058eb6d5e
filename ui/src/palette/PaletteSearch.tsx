// The palette's search row: the same field for the palette and for what stands in while the
// palette's script loads, so the hand-over changes nothing on screen.

import type { ComponentProps } from "react";
import { Icon } from "../kit";

export function PaletteSearch(props: ComponentProps<"input">) {
  return (
    <div className="command-bar__search">
      <Icon name="search" size={16} />
      <input className="command-bar__input" placeholder="Search memos or run a command…" aria-label="Search memos or run a command" {...props} />
      <kbd className="command-bar__hint">esc</kbd>
    </div>
  );
}
