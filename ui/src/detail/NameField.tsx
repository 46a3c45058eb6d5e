import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { nameToSave } from "./fieldRules";
import { DETAIL } from "./texts";

export interface NameFieldProps {
  name: string;
  /** Focus and select the name (a memo just created). */
  autoFocus: boolean;
  onCommit: (name: string) => void;
}

/** The memo's name: committed when the field is left, trimmed; blank puts the stored name back. */
export function NameField({ name, autoFocus, onCommit }: NameFieldProps) {
  const [text, setText] = useState(name);
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => setText(name), [name]);

  useLayoutEffect(() => {
    if (!autoFocus) return;
    field.current?.focus();
    field.current?.select();
  }, [autoFocus]);

  const commit = () => {
    const next = nameToSave(text, name);
    if (next === null) setText(name);
    else onCommit(next);
  };

  return (
    <input
      ref={field}
      className="node-detail__title"
      aria-label={DETAIL.memoName}
      value={text}
      onChange={(e) => setText(e.target.value)}
      onBlur={commit}
      onKeyDown={(e) => {
        if (e.key === "Enter") {
          e.preventDefault();
          e.currentTarget.blur();
        } else if (e.key === "Escape") {
          e.preventDefault();
          e.stopPropagation();
          setText(name);
        }
      }}
    />
  );
}
