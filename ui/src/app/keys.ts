// The window's one key dispatcher. It listens where a key press ends its way up the page
// (the window, in the bubbling phase), so the innermost editor sees the press first: a field
// that takes Escape to cancel its edit stops the press there (or marks it handled with
// preventDefault), and nothing above it acts on it.
// Presses nobody below took go to the registered layers: overlays (popovers, pickers, menus,
// dialogs) newest first, then views newest first, then the frame.
// A view that covers the whole window (the setup gate, the setup dialog) is a key cover: while
// one is shown, only the layers inside the newest cover act, so no key reaches what it hides.

import { createContext, createElement, useContext, useEffect, useRef, useState, type ReactNode } from "react";

export type KeyLevel = "overlay" | "view" | "frame";

/** Answers true when it used the press: the dispatcher then prevents its default and stops. */
export type KeyHandler = (e: KeyboardEvent) => boolean | void;

/** The cover a layer was registered inside, or null outside every cover. */
type Cover = object;

interface Layer {
  level: KeyLevel;
  handle: KeyHandler;
  cover: Cover | null;
}

const ORDER: readonly KeyLevel[] = ["overlay", "view", "frame"];
const layers: Layer[] = [];
const covers: Cover[] = [];
const CoverContext = createContext<Cover | null>(null);

/** Offers a press to the layers in order; answers whether one used it. */
export function dispatchKey(e: KeyboardEvent): boolean {
  if (e.defaultPrevented) return false;
  const cover = covers.length > 0 ? covers[covers.length - 1] : null;
  for (const level of ORDER) {
    const candidates = layers.filter((layer) => layer.level === level && layer.cover === cover).reverse();
    for (const layer of candidates) {
      if (layer.handle(e) === true) {
        e.preventDefault();
        e.stopPropagation();
        return true;
      }
    }
  }
  return false;
}

/** Adds a layer while `active`; the handler may change between renders. */
export function useKeyLayer(level: KeyLevel, active: boolean, handler: KeyHandler): void {
  const latest = useRef(handler);
  latest.current = handler;
  const cover = useContext(CoverContext);
  useEffect(() => {
    if (!active) return;
    const layer: Layer = { level, handle: (e) => latest.current(e), cover };
    layers.push(layer);
    return () => {
      const index = layers.indexOf(layer);
      if (index >= 0) layers.splice(index, 1);
    };
  }, [level, active, cover]);
}

/** Shows its children as a key cover: while it is mounted, the key layers outside it (the
 *  frame's, the views') do not act; the layers inside it do. */
export function KeyCover({ children }: { children: ReactNode }) {
  const [cover] = useState<Cover>(() => ({}));
  useEffect(() => {
    covers.push(cover);
    return () => {
      const index = covers.indexOf(cover);
      if (index >= 0) covers.splice(index, 1);
    };
  }, [cover]);
  return createElement(CoverContext.Provider, { value: cover }, children);
}

/** Closes a popover, picker or dialog on Escape while `active`; the newest open one first. */
export function useEscape(active: boolean, onEscape: () => void): void {
  useKeyLayer("overlay", active, (e) => {
    if (e.key !== "Escape") return false;
    onEscape();
    return true;
  });
}

// A recorder (of a shortcut) takes every press while it records, before any element or layer
// sees it; the newest recorder only.
const recorders: ((e: KeyboardEvent) => void)[] = [];

/** Offers a press to the recording recorder; answers whether there was one. */
export function captureKey(e: KeyboardEvent): boolean {
  const recorder = recorders[recorders.length - 1];
  if (!recorder) return false;
  e.preventDefault();
  e.stopImmediatePropagation();
  recorder(e);
  return true;
}

/** Takes every key press of the window while `active`, before anything else sees it. */
export function useKeyRecorder(active: boolean, onKey: (e: KeyboardEvent) => void): void {
  const latest = useRef(onKey);
  latest.current = onKey;
  useEffect(() => {
    if (!active) return;
    const recorder = (e: KeyboardEvent) => latest.current(e);
    recorders.push(recorder);
    return () => {
      const index = recorders.indexOf(recorder);
      if (index >= 0) recorders.splice(index, 1);
    };
  }, [active]);
}

if (typeof window !== "undefined") {
  window.addEventListener("keydown", (e) => void captureKey(e), true);
  window.addEventListener("keydown", (e) => void dispatchKey(e));
}
