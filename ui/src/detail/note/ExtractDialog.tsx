import { useLayoutEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import type { EdgeTypeRecord } from "../../db/schema";
import { failureMessage } from "../../ipc";
import { LinkTypeChip } from "../links/LinkTypeChip";
import { matchingTypes, offersNewType } from "../links/connections";
import { useEscape } from "../../app/keys";
import { usePressOutside } from "../../kit/popover";
import { SearchListRow, useSearchList } from "../../kit/SearchList";
import { NOTE } from "../texts";
import { useBusyAction } from "../../kit";

export interface ExtractDialogProps {
  edgeTypes: readonly EdgeTypeRecord[];
  /** Creates a link type (trimmed name, palette colour) and answers it. */
  onCreateType: (name: string) => Promise<EdgeTypeRecord>;
  /** A link type was chosen, or null for "Skip - no link". */
  onChoose: (type: EdgeTypeRecord | null) => void;
  onCancel: () => void;
}

type Row = { kind: "type"; type: EdgeTypeRecord } | { kind: "create" };

/** "Link to the new memo?": the link type from this memo to the extracted one. */
export function ExtractDialog({ edgeTypes, onCreateType, onChoose, onCancel }: ExtractDialogProps) {
  const [text, setText] = useState("");
  const { busy, error, setError, run: runBusy } = useBusyAction();
  const panel = useRef<HTMLDivElement>(null);
  const field = useRef<HTMLInputElement>(null);
  useEscape(true, onCancel);
  usePressOutside(true, [panel], onCancel);
  useLayoutEffect(() => field.current?.focus(), []);

  const rows: Row[] = matchingTypes(edgeTypes, text).map((type) => ({ kind: "type" as const, type }));
  if (offersNewType(edgeTypes, text)) rows.push({ kind: "create" });
  const list = useSearchList(rows.length, [text]);

  const activate = async (row: Row) => {
    if (busy) return;
    if (row.kind === "type") {
      onChoose(row.type);
      return;
    }
    await runBusy(
      async () => onChoose(await onCreateType(text.trim())),
      (e) => failureMessage(e, NOTE.createTypeFailed),
    );
  };

  return createPortal(
    <div className="node-detail__overlay">
      <div ref={panel} className="node-detail__extract" role="dialog" aria-label={NOTE.extractTitle} data-testid="extract-dialog">
        <h2 className="node-detail__extract-title">{NOTE.extractTitle}</h2>
        <p className="node-detail__extract-subtitle">{NOTE.extractSubtitle}</p>
        <input
          ref={field}
          className="node-detail__picker-field"
          placeholder={NOTE.extractSearch}
          aria-label={NOTE.extractSearch}
          value={text}
          disabled={busy}
          onChange={(e) => {
            setText(e.target.value);
            setError(null);
          }}
          onKeyDown={(e) => list.navigate(e, (index) => void activate(rows[index]))}
        />
        <ul className="node-detail__picker-list" role="listbox" aria-label={NOTE.extractSearch}>
          {rows.map((row, index) => (
            <SearchListRow
              key={row.kind === "type" ? row.type.id : "create"}
              list={list}
              index={index}
              className="node-detail__picker-row"
              activeClassName="node-detail__picker-row--active"
              onPick={() => void activate(row)}
            >
              {row.kind === "type" ? <LinkTypeChip type={row.type} /> : <span>{NOTE.extractCreate(text.trim())}</span>}
            </SearchListRow>
          ))}
        </ul>
        {error && (
          <p className="node-detail__picker-error" role="alert">
            {error}
          </p>
        )}
        <div className="node-detail__extract-buttons">
          <button type="button" className="node-detail__chip-button" onClick={onCancel}>
            {NOTE.extractCancel}
          </button>
          <button type="button" className="node-detail__chip-button node-detail__chip-button--accent" disabled={busy} onClick={() => onChoose(null)}>
            {NOTE.extractSkip}
          </button>
        </div>
      </div>
    </div>,
    document.body,
  );
}
