// Small in-place editors and figures that both columns use.

import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { Icon } from "../kit/Icon";
import { MAX_NAME_LENGTH } from "../services/vocabulary.validation";

/**
 * A text input that edits in place: Enter ends the edit, Escape puts the stored text back,
 * and leaving the field hands its text to `onCommit` (which decides whether anything changed).
 */
export function InlineInput({
  value,
  onCommit,
  onDone,
  autoFocus,
  className,
  placeholder,
  label,
  maxLength,
  title,
}: {
  value: string;
  onCommit: (text: string) => void | Promise<unknown>;
  /** After the edit ended either way. */
  onDone?: () => void;
  autoFocus?: boolean;
  className?: string;
  placeholder?: string;
  label: string;
  maxLength?: number;
  title?: string;
}) {
  const [text, setText] = useState(value);
  const cancelled = useRef(false);
  const ref = useRef<HTMLInputElement>(null);
  const focused = useRef(false);
  const latest = useRef(value);
  latest.current = value;
  // A stored value that changed while the field is not being edited shows at once.
  useEffect(() => {
    if (!focused.current) setText(value);
  }, [value]);
  useEffect(() => {
    if (autoFocus) ref.current?.select();
  }, [autoFocus]);
  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter") {
      e.preventDefault();
      ref.current?.blur();
    } else if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      cancelled.current = true;
      setText(value);
      ref.current?.blur();
    }
  };
  return (
    <input
      ref={ref}
      type="text"
      className={className}
      value={text}
      placeholder={placeholder}
      aria-label={label}
      title={title}
      maxLength={maxLength}
      autoFocus={autoFocus}
      spellCheck={false}
      onFocus={() => {
        focused.current = true;
        cancelled.current = false;
      }}
      onChange={(e) => setText(e.target.value)}
      onKeyDown={onKeyDown}
      onBlur={() => {
        focused.current = false;
        if (cancelled.current) setText(value);
        else
          // Once the change is stored or refused the field shows what is stored: a refused or
          // ignored text (an empty name) does not stay in it.
          void Promise.resolve(onCommit(text)).finally(() => {
            if (!focused.current) setText(latest.current);
          });
        cancelled.current = false;
        onDone?.();
      }}
    />
  );
}

export const NAME_MAX = MAX_NAME_LENGTH;

/** A colour input that updates at every change; it shows the chosen colour at once. */
export function ColorInput({
  value,
  onChange,
  title,
  label,
  className,
}: {
  value: string;
  onChange: (colorHex: string) => void;
  title: string;
  label: string;
  className?: string;
}) {
  const [shown, setShown] = useState(value);
  useEffect(() => setShown(value), [value]);
  return (
    <input
      type="color"
      className={className}
      value={shown.toLowerCase()}
      title={title}
      aria-label={label}
      onChange={(e) => {
        setShown(e.target.value);
        onChange(e.target.value);
      }}
    />
  );
}

/** The button that leads to the memo list filtered by an entry; disabled when nothing uses it. */
export function UsageButton({
  count,
  text,
  label,
  title,
  onClick,
}: {
  count: number;
  text: string;
  label: string;
  title: string;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      className="tl-usage"
      disabled={count === 0}
      aria-label={label}
      title={count === 0 ? undefined : title}
      onClick={onClick}
    >
      {text}
    </button>
  );
}

/** The number of hidden memos using an entry, shown only while there are any to show. */
export function HiddenCount({ count, title }: { count: number | undefined; title: (n: number) => string }) {
  if (!count) return null;
  return (
    <span className="tl-hidden" title={title(count)} data-testid="tl-hidden">
      <Icon name="lock" size={11} />
      {count}
    </span>
  );
}
