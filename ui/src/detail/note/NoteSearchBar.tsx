import { useEffect, useLayoutEffect, useMemo, useRef, useState, type RefObject } from "react";
import { Icon } from "../../kit";
import { NOTE } from "../texts";
import { findMatches, stepMatch } from "./noteText";

export const HIGHLIGHT_ALL = "corvel-note-search";
export const HIGHLIGHT_ACTIVE = "corvel-note-search-active";

interface HighlightRegistry {
  set(name: string, highlight: unknown): void;
  delete(name: string): void;
}

/** The page's named highlights, or null where the web view has none (then only the count works). */
function highlightRegistry(): { registry: HighlightRegistry; make: (ranges: Range[]) => unknown } | null {
  const css = (globalThis as { CSS?: { highlights?: HighlightRegistry } }).CSS;
  const HighlightCtor = (globalThis as { Highlight?: new (...ranges: Range[]) => unknown }).Highlight;
  if (!css?.highlights || typeof HighlightCtor !== "function") return null;
  return { registry: css.highlights, make: (ranges) => new HighlightCtor(...ranges) };
}

function textNodesOf(root: HTMLElement): Text[] {
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  const nodes: Text[] = [];
  for (let n = walker.nextNode(); n; n = walker.nextNode()) nodes.push(n as Text);
  return nodes;
}

function clearHighlights(): void {
  const h = highlightRegistry();
  h?.registry.delete(HIGHLIGHT_ALL);
  h?.registry.delete(HIGHLIGHT_ACTIVE);
}

export interface NoteSearchBarProps {
  container: RefObject<HTMLElement | null>;
  /** The rendered note; matches are found again whenever it changes. */
  html: string;
  onClose: () => void;
}

/** Search inside the rendered note: every match highlighted, the current one marked. */
export function NoteSearchBar({ container, html, onClose }: NoteSearchBarProps) {
  const [query, setQuery] = useState("");
  const [current, setCurrent] = useState(0);
  const field = useRef<HTMLInputElement>(null);
  const supported = useMemo(() => highlightRegistry() !== null, []);

  useLayoutEffect(() => {
    field.current?.focus();
    field.current?.select();
  }, []);

  // Matches are found after each commit, so they refer to the text nodes on screen.
  const [ranges, setRanges] = useState<Range[]>([]);
  useLayoutEffect(() => {
    const root = container.current;
    if (!root || !query.trim()) {
      setRanges([]);
      return;
    }
    const nodes = textNodesOf(root);
    setRanges(
      findMatches(
        nodes.map((n) => n.data),
        query,
      ).map((m) => {
        const range = document.createRange();
        range.setStart(nodes[m.index], m.start);
        range.setEnd(nodes[m.index], m.end);
        return range;
      }),
    );
  }, [container, query, html]);

  const count = ranges.length;
  const index = count === 0 ? 0 : Math.min(current, count - 1);

  useEffect(() => {
    const h = highlightRegistry();
    if (!h) return;
    if (count === 0) {
      clearHighlights();
      return;
    }
    h.registry.set(HIGHLIGHT_ALL, h.make(ranges));
    h.registry.set(HIGHLIGHT_ACTIVE, h.make([ranges[index]]));
  }, [ranges, index, count]);

  useEffect(() => clearHighlights, []);

  useEffect(() => {
    const range = ranges[index];
    const el = range?.startContainer.parentElement;
    el?.scrollIntoView?.({ block: "nearest" });
  }, [ranges, index]);

  const go = (delta: number) => setCurrent((c) => stepMatch(Math.min(c, Math.max(0, count - 1)), delta, count));

  const counter = !query.trim() ? "" : count === 0 ? NOTE.noMatches : NOTE.matchCounter(index + 1, count);

  return (
    <div className="node-detail__note-search" role="search">
      <Icon name="search" size={13} />
      <input
        ref={field}
        className="node-detail__note-search-field"
        placeholder={NOTE.searchPlaceholder}
        aria-label={NOTE.searchPlaceholder}
        value={query}
        onChange={(e) => {
          setQuery(e.target.value);
          setCurrent(0);
        }}
        onKeyDown={(e) => {
          if (e.key === "Enter") {
            e.preventDefault();
            go(e.shiftKey ? -1 : 1);
          } else if (e.key === "Escape") {
            e.preventDefault();
            e.stopPropagation();
            onClose();
          }
        }}
      />
      <span
        className="node-detail__note-search-count"
        data-testid="note-search-count"
        title={!supported && count > 0 ? NOTE.highlightsUnavailable : undefined}
      >
        {counter}
      </span>
      <button
        type="button"
        className="node-detail__icon-button"
        title={NOTE.previousMatch}
        aria-label={NOTE.previousMatch}
        disabled={count === 0}
        onClick={() => go(-1)}
      >
        <Icon name="chevron-down" size={13} className="node-detail__flip" />
      </button>
      <button
        type="button"
        className="node-detail__icon-button"
        title={NOTE.nextMatch}
        aria-label={NOTE.nextMatch}
        disabled={count === 0}
        onClick={() => go(1)}
      >
        <Icon name="chevron-down" size={13} />
      </button>
      <button
        type="button"
        className="node-detail__icon-button"
        title={NOTE.closeSearch}
        aria-label={NOTE.closeSearch}
        onClick={onClose}
      >
        <Icon name="x" size={13} />
      </button>
    </div>
  );
}
