// The tag chip (block `leading-tag`): a colour dot and the tag's name in upper case, in the
// tag's colour, optionally with a remove button. Used wherever a tag is shown.

import type { CSSProperties, MouseEvent } from "react";
import "./tag-chip.css";

export interface TagChipProps {
  /** Any record with a name and a colour (a tag, or a tag option). */
  tag: { name: string; colorHex: string };
  /** "sm" (default): 11 px text, 6 px dot; "lg": 12 px text, 7 px dot. */
  size?: "sm" | "lg";
  /** Shows a "×" button; its press does not reach the chip's parent. */
  onRemove?: () => void;
  /** Accessible name of the remove button (default "Remove"). */
  removeLabel?: string;
  /** Title of the remove button. */
  removeTitle?: string;
  /** A chip on only some of a set of memos: dashed, with "<count>/<total>". */
  partial?: { count: number; total: number };
  /** Extra classes, e.g. "leading-tag--enter" for a chip that has just appeared. */
  className?: string;
  title?: string;
}

export function TagChip({ tag, size = "sm", onRemove, removeLabel, removeTitle, partial, className, title }: TagChipProps) {
  const classes = ["leading-tag", `leading-tag--${size}`];
  if (partial) classes.push("leading-tag--partial");
  if (onRemove) classes.push("leading-tag--removable");
  if (className) classes.push(className);
  const style = { "--tag-color": tag.colorHex } as CSSProperties;
  const stop = (e: MouseEvent) => {
    e.stopPropagation();
  };
  return (
    <span className={classes.join(" ")} style={style} title={title} data-testid="tag-chip">
      <span className="leading-tag__dot" aria-hidden="true" />
      <span className="leading-tag__label">{tag.name}</span>
      {partial && (
        <span className="leading-tag__count" title={`On ${partial.count} of ${partial.total}`}>
          {partial.count}/{partial.total}
        </span>
      )}
      {onRemove && (
        <button
          type="button"
          className="leading-tag__remove"
          aria-label={removeLabel ?? "Remove"}
          title={removeTitle}
          onPointerDown={stop}
          onMouseDown={stop}
          onClick={(e) => {
            e.stopPropagation();
            e.preventDefault();
            onRemove();
          }}
        >
          ×
        </button>
      )}
    </span>
  );
}
