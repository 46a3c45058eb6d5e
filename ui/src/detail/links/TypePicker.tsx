import { useEffect, useRef, useState, type RefObject } from "react";
import { createPortal } from "react-dom";
import type { EdgeTypeRecord } from "../../db/schema";
import { Icon, useBusyAction } from "../../kit";
import { failureMessage } from "../../ipc";
import { useEscape } from "../../app/keys";
import { placeNear, useAnchoredPlacement, usePressOutside } from "../../kit/popover";
import { SearchListRow, useSearchList } from "../../kit/SearchList";
import { LINKS } from "../texts";
import { matchingTypes, offersNewType } from "./connections";
import { LinkTypeChip } from "./LinkTypeChip";

const WIDTH = 260;

export interface TypePickerProps {
  anchor: RefObject<HTMLElement | null>;
  edgeTypes: readonly EdgeTypeRecord[];
  currentId: string;
  onPick: (type: EdgeTypeRecord) => void;
  /** Creates a link type and answers it (the picker then picks it). */
  onCreate: (name: string) => Promise<EdgeTypeRecord>;
  /** The default link type, created when missing. */
  onDefault: () => Promise<EdgeTypeRecord>;
  onClose: () => void;
}

type Row = { kind: "type"; type: EdgeTypeRecord } | { kind: "create" } | { kind: "default" };

/** A link row's type picker (`node-detail__type-picker`). */
export function TypePicker({ anchor, edgeTypes, currentId, onPick, onCreate, onDefault, onClose }: TypePickerProps) {
  const [text, setText] = useState("");
  const { busy, error, setError, run: runBusy } = useBusyAction();
  const panel = useRef<HTMLDivElement>(null);
  const field = useRef<HTMLInputElement>(null);
  const placement = useAnchoredPlacement(true, anchor, (rect, viewport) => placeNear(rect, WIDTH, viewport, 260));
  usePressOutside(true, [panel, anchor], onClose);
  useEscape(true, onClose);

  const placed = placement !== null;
  useEffect(() => {
    if (placed) field.current?.focus();
  }, [placed]);

  const types = matchingTypes(edgeTypes, text);
  const rows: Row[] = types.map((type) => ({ kind: "type" as const, type }));
  if (offersNewType(edgeTypes, text)) rows.push({ kind: "create" });
  rows.push({ kind: "default" });
  const list = useSearchList(rows.length, [text]);
  const { active } = list;

  const run = (work: () => Promise<EdgeTypeRecord>, fallback: string) =>
    runBusy(
      async () => onPick(await work()),
      (e) => failureMessage(e, fallback),
    );

  const activate = (row: Row) => {
    if (busy) return;
    if (row.kind === "type") onPick(row.type);
    else if (row.kind === "create") void run(() => onCreate(text.trim()), LINKS.createTypeFailed);
    else void run(onDefault, LINKS.genericFailed);
  };

  if (!placement) return null;
  return createPortal(
    <div
      ref={panel}
      className="node-detail__type-picker"
      style={{ left: placement.left, top: placement.top, bottom: placement.bottom, maxHeight: placement.maxHeight, width: WIDTH }}
      aria-busy={busy}
      data-testid="type-picker"
    >
      <input
        ref={field}
        className="node-detail__picker-field"
        placeholder={LINKS.pickerField}
        aria-label={LINKS.pickerField}
        value={text}
        disabled={busy}
        onChange={(e) => {
          setText(e.target.value);
          setError(null);
        }}
        onKeyDown={(e) => list.navigate(e, (index) => activate(rows[index]))}
      />
      <ul className="node-detail__picker-list" role="listbox" aria-label={LINKS.changeType}>
        {rows.map((row, index) =>
          row.kind === "default" ? null : (
            <SearchListRow
              key={row.kind === "type" ? row.type.id : "create"}
              list={list}
              index={index}
              disabled={busy}
              className="node-detail__picker-row"
              activeClassName="node-detail__picker-row--active"
              onPick={() => activate(row)}
            >
              {row.kind === "type" ? (
                <>
                  <LinkTypeChip type={row.type} />
                  {row.type.id === currentId && <Icon name="check" size={13} className="node-detail__picker-check" />}
                </>
              ) : (
                <>
                  <Icon name="plus" size={12} />
                  <span>{LINKS.pickerCreate(text.trim())}</span>
                </>
              )}
            </SearchListRow>
          ),
        )}
      </ul>
      <button
        type="button"
        className={`node-detail__picker-generic${active === rows.length - 1 ? " node-detail__picker-row--active" : ""}`}
        disabled={busy}
        onMouseDown={(e) => e.preventDefault()}
        onClick={() => activate({ kind: "default" })}
      >
        {LINKS.useGeneric}
      </button>
      {error && (
        <p className="node-detail__picker-error" role="alert">
          {error}
        </p>
      )}
    </div>,
    document.body,
  );
}
