// The menus opened by a right click on a memo card (`node-list-view__ctx-menu`): a title, a
// few items, and a "Delete" that asks before it acts.

import { useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { useEscape } from "../app/keys";
import { Icon } from "../kit/Icon";
import type { IconName } from "../kit/icons";
import { TEXTS } from "./texts";
import "./context-menu.css";

export interface ContextMenuItem {
  key: string;
  label: string;
  icon: IconName;
  onSelect: () => void;
}

export interface ContextMenuProps {
  x: number;
  y: number;
  title: string;
  items: readonly ContextMenuItem[];
  /** The question "Delete" turns into, and what confirming does. */
  remove: { question: string; onConfirm: () => void };
  /** The menu stays at least this far from the right and bottom edges. */
  margins: { right: number; bottom: number };
  onClose: () => void;
}

export function ContextMenu({ x, y, title, items, remove, margins, onClose }: ContextMenuProps) {
  const ref = useRef<HTMLDivElement>(null);
  const [confirming, setConfirming] = useState(false);

  useEscape(true, onClose);
  useEffect(() => {
    const onDown = (e: PointerEvent) => {
      if (!ref.current?.contains(e.target as Node)) onClose();
    };
    const close = () => onClose();
    document.addEventListener("pointerdown", onDown, true);
    window.addEventListener("scroll", close, true);
    window.addEventListener("resize", close);
    return () => {
      document.removeEventListener("pointerdown", onDown, true);
      window.removeEventListener("scroll", close, true);
      window.removeEventListener("resize", close);
    };
  }, [onClose]);

  useEffect(() => {
    ref.current?.querySelector<HTMLElement>("button")?.focus({ preventScroll: true });
  }, [confirming]);

  const left = Math.max(0, Math.min(x, window.innerWidth - margins.right));
  const top = Math.max(0, Math.min(y, window.innerHeight - margins.bottom));

  return createPortal(
    <div
      ref={ref}
      className="node-list-view__ctx-menu kit-menu kit-menu--floating"
      style={{ left, top }}
      role="menu"
      aria-label={title}
      onContextMenu={(e) => e.preventDefault()}
      data-testid="context-menu"
    >
      <div className="node-list-view__ctx-title">{title}</div>
      {confirming ? (
        <div className="node-list-view__ctx-confirm">
          <p className="node-list-view__ctx-question">{remove.question}</p>
          <div className="node-list-view__ctx-buttons">
            <button type="button" className="node-list-view__ctx-button" onClick={() => setConfirming(false)}>
              {TEXTS.cancel}
            </button>
            <button
              type="button"
              className="node-list-view__ctx-button node-list-view__ctx-button--danger"
              onClick={() => {
                onClose();
                remove.onConfirm();
              }}
            >
              {TEXTS.delete}
            </button>
          </div>
        </div>
      ) : (
        <>
          {items.map((item) => (
            <button
              key={item.key}
              type="button"
              role="menuitem"
              className="node-list-view__ctx-item"
              onClick={() => {
                onClose();
                item.onSelect();
              }}
            >
              <Icon name={item.icon} size={14} />
              {item.label}
            </button>
          ))}
          <button
            type="button"
            role="menuitem"
            className="node-list-view__ctx-item node-list-view__ctx-item--danger"
            onClick={() => setConfirming(true)}
          >
            <Icon name="trash" size={14} />
            {TEXTS.delete}
          </button>
        </>
      )}
    </div>,
    document.body,
  );
}
