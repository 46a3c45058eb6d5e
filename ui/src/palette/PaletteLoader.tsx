// The command palette's own script (with its animation library) loads when the palette first
// opens. Until it is there, a plain search field of the same look stands in and keeps what is
// typed, and the keys that move and run the selection, for the palette to take over.

import { useLayoutEffect, useRef, useState, type ComponentType } from "react";
import type { CommandPaletteProps } from "../app/hostedProps";
import { useKeyLayer } from "../app/keys";
import { useLiveEffect } from "../kit";
import { onFirstUse } from "../core/onFirstUse";
import type { PaletteKey, PaletteStart } from "./CommandPalette";
import { PaletteSearch } from "./PaletteSearch";
import "./palette.css";

type Palette = ComponentType<CommandPaletteProps & PaletteStart>;

const loadPalette = onFirstUse(() => import("./CommandPalette").then((m): Palette => m.CommandPalette));
let loaded: Palette | null = null;

export function PaletteLoader(props: CommandPaletteProps) {
  const [Palette, setPalette] = useState<Palette | null>(() => loaded);
  const [failure, setFailure] = useState<{ error: unknown } | null>(null);
  const typed = useRef("");
  const keys = useRef<PaletteKey[]>([]);
  const inputRef = useRef<HTMLInputElement>(null);

  useLiveEffect((live) => {
    if (loaded) return;
    loadPalette().then(
      (palette) => {
        loaded = palette;
        if (live()) setPalette(() => palette);
      },
      (error: unknown) => live() && setFailure({ error }),
    );
  }, []);
  // Focused in the commit that shows it, so no key between the two reaches the page.
  useLayoutEffect(() => inputRef.current?.focus(), []);

  useKeyLayer("overlay", Palette === null, (e) => {
    if (e.key === "Escape") props.onClose();
    else if (e.key === "ArrowDown" || e.key === "ArrowUp" || e.key === "Enter") keys.current.push(e.key);
    else return false;
    return true;
  });

  // The palette's boundary shows a script that could not load.
  if (failure) throw failure.error;
  if (Palette) return <Palette {...props} initialInput={typed.current} initialKeys={keys.current} />;
  return (
    <div className="command-bar" data-testid="command-palette" onPointerDown={(e) => e.target === e.currentTarget && props.onClose()}>
      <div className="command-bar__panel" role="dialog" aria-label="Command palette">
        <PaletteSearch
          ref={inputRef}
          onChange={(e) => {
            typed.current = e.currentTarget.value;
          }}
        />
      </div>
    </div>
  );
}
