// The delete control (`tl-delete`): deletes at once when no hidden memo can lose the entry,
// otherwise asks first.

import { useRef, useState } from "react";
import { createPortal } from "react-dom";
import { useEscape } from "../app/keys";
import { Icon } from "../kit/Icon";
import { clampLeft, useAnchoredPlacement, usePressOutside, type Viewport } from "../kit/popover";
import type { DeleteRisk } from "./model";
import { TEXTS, type VocabularyKindName } from "./texts";

const WIDTH = 280;

function placeConfirm(rect: DOMRect, viewport: Viewport) {
  const left = clampLeft(rect.right - WIDTH, WIDTH, viewport.width);
  const below = viewport.height - rect.bottom;
  return below >= 150 ? { left, top: rect.bottom + 6 } : { left, bottom: viewport.height - rect.top + 6 };
}

export function DeleteControl({
  name,
  kind,
  risk,
  hiddenUses,
  onDelete,
}: {
  name: string;
  kind: VocabularyKindName;
  /** Read when pressed, so it reflects the vault at that moment. */
  risk: () => DeleteRisk;
  hiddenUses: () => number;
  onDelete: () => Promise<unknown>;
}) {
  const [asking, setAsking] = useState<DeleteRisk | null>(null);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const panelRef = useRef<HTMLDivElement>(null);
  const placement = useAnchoredPlacement(asking !== null, buttonRef, placeConfirm);
  const close = () => setAsking(null);
  usePressOutside(asking !== null, [buttonRef, panelRef], close);
  useEscape(asking !== null, close);

  const press = () => {
    const now = risk();
    if (now === "none") void onDelete();
    else setAsking(asking ? null : now);
  };
  const label = TEXTS.deleteLabel(name);
  return (
    <span className="tl-delete">
      <button ref={buttonRef} type="button" className="tl-delete__button" title={label} aria-label={label} onClick={press}>
        <Icon name="x" size={13} />
      </button>
      {asking &&
        placement &&
        createPortal(
          <div ref={panelRef} className="tl-delete__confirm" role="alertdialog" aria-label={label} style={{ ...placement, width: WIDTH }}>
            <p className="tl-delete__text">{asking === "hidden" ? TEXTS.deleteHidden(hiddenUses(), kind) : TEXTS.deleteLocked(kind)}</p>
            <div className="tl-delete__actions">
              <button type="button" className="tl-button" onClick={close}>
                {TEXTS.cancel}
              </button>
              <button
                type="button"
                className="tl-button tl-button--danger"
                autoFocus
                onClick={() => {
                  close();
                  void onDelete();
                }}
              >
                {TEXTS.delete}
              </button>
            </div>
          </div>,
          document.body,
        )}
    </span>
  );
}
