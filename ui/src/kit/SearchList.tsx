// The searchable list every picker is built on: a highlighted row moved with the arrow keys
// (wrapping), picked with Enter or a click, and rows that take the highlight under the pointer
// without taking the focus from the search field. Each picker keeps its own markup and classes.

import { useEffect, useRef, useState, type CSSProperties, type KeyboardEvent, type ReactNode } from "react";
import { wrapIndex } from "./popover";

export interface SearchList<E extends HTMLElement = HTMLUListElement> {
  /** The highlighted row, kept inside the rows there are. */
  active: number;
  setHighlight: (index: number) => void;
  /** Attach to the element holding the rows to keep the highlighted one scrolled into view. */
  listRef: React.RefObject<E | null>;
  /** ArrowUp/ArrowDown move the highlight, Enter picks the highlighted row (when there is one);
   *  answers whether the key was one of them. */
  navigate: (event: KeyboardEvent, pick: (index: number) => void) => boolean;
}

/** `resetOn` lists what brings the highlight back to the first row (the query, the step). */
export function useSearchList<E extends HTMLElement = HTMLUListElement>(
  rowCount: number,
  resetOn: readonly unknown[],
): SearchList<E> {
  const [highlight, setHighlight] = useState(0);
  const active = Math.min(highlight, Math.max(0, rowCount - 1));
  const listRef = useRef<E>(null);

  // eslint-disable-next-line react-hooks/exhaustive-deps
  useEffect(() => setHighlight(0), resetOn);
  useEffect(() => {
    listRef.current?.querySelector<HTMLElement>(`[data-index="${active}"]`)?.scrollIntoView?.({ block: "nearest" });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [active, ...resetOn]);

  const navigate = (event: KeyboardEvent, pick: (index: number) => void) => {
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      setHighlight(wrapIndex(active, event.key === "ArrowDown" ? 1 : -1, rowCount));
      return true;
    }
    if (event.key === "Enter") {
      event.preventDefault();
      if (rowCount > 0) pick(active);
      return true;
    }
    return false;
  };

  return { active, setHighlight, listRef, navigate };
}

export interface SearchListRowProps {
  list: SearchList;
  index: number;
  /** The row's classes; `activeClassName` is added while it is highlighted. */
  className: string;
  activeClassName: string;
  onPick: () => void;
  id?: string;
  title?: string;
  style?: CSSProperties;
  disabled?: boolean;
  children: ReactNode;
}

export function SearchListRow({ list, index, className, activeClassName, onPick, id, title, style, disabled, children }: SearchListRowProps) {
  const active = index === list.active;
  return (
    <li
      id={id}
      data-index={index}
      role="option"
      aria-selected={active}
      aria-disabled={disabled}
      title={title}
      style={style}
      className={active ? `${className} ${activeClassName}` : className}
      onPointerMove={() => list.setHighlight(index)}
      onMouseDown={(e) => e.preventDefault()}
      onClick={onPick}
    >
      {children}
    </li>
  );
}
