import { useEffect, useLayoutEffect, useRef, useState } from "react";
import type { EdgeTypeRecord, NodeRecord } from "../../db/schema";
import { Icon } from "../../kit";
import { failureMessage } from "../../ipc";
import { useEscape } from "../../app/keys";
import { SearchListRow, useSearchList } from "../../kit/SearchList";
import { LINKS } from "../texts";
import { matchingCandidates, matchingTypes, offersNewMemo, offersNewType, type Connection, type LinkDirection } from "./connections";
import { LinkTypeChip } from "./LinkTypeChip";

export type AddLinkMode = "existing" | "new";

export interface AddLinkPanelProps {
  mode: AddLinkMode;
  edgeTypes: readonly EdgeTypeRecord[];
  candidates: readonly NodeRecord[];
  connections: readonly Connection[];
  onCreateType: (name: string) => Promise<EdgeTypeRecord>;
  onDefaultType: () => Promise<EdgeTypeRecord>;
  /** Links an existing memo; the panel closes whatever the outcome. */
  onLink: (target: NodeRecord, type: EdgeTypeRecord, direction: LinkDirection) => void;
  /** Creates a memo and links it; a rejection is shown in the panel. */
  onCreateMemo: (name: string, type: EdgeTypeRecord, direction: LinkDirection) => Promise<void>;
  onClose: () => void;
}

const RISE_MS = 500;

type TypeRow = { kind: "type"; type: EdgeTypeRecord } | { kind: "create" };
type TargetRow = { kind: "memo"; node: NodeRecord } | { kind: "create" };

/** "Add a link": choose a link type, then a memo (or a new memo's name). */
export function AddLinkPanel(props: AddLinkPanelProps) {
  const { mode, edgeTypes, candidates, connections } = props;
  const [type, setType] = useState<EdgeTypeRecord | null>(null);
  const [direction, setDirection] = useState<LinkDirection>("outgoing");
  const [text, setText] = useState("");
  const [busy, setBusy] = useState<"create" | "default" | null>(null);
  const [busyName, setBusyName] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [rising, setRising] = useState(true);
  const field = useRef<HTMLInputElement>(null);
  const root = useRef<HTMLDivElement>(null);
  const step = type ? "target" : "type";

  // The panel opens at the bottom of the section: bring it into view.
  useEffect(() => {
    root.current?.scrollIntoView?.({ block: "nearest" });
  }, []);

  // Each step focuses its field and lets its rows rise in.
  useLayoutEffect(() => {
    field.current?.focus();
    setRising(true);
    const timer = setTimeout(() => setRising(false), RISE_MS);
    return () => clearTimeout(timer);
  }, [step]);

  const toTypeStep = () => {
    setType(null);
    setText("");
    setError(null);
  };

  const chooseType = (chosen: EdgeTypeRecord) => {
    setType(chosen);
    setText("");
    setError(null);
  };

  useEscape(true, () => (step === "target" ? toTypeStep() : props.onClose()));

  const trimmed = text.trim();
  const typeRows: TypeRow[] = matchingTypes(edgeTypes, text).map((t) => ({ kind: "type" as const, type: t }));
  if (offersNewType(edgeTypes, text)) typeRows.push({ kind: "create" });
  const targetRows: TargetRow[] = type
    ? matchingCandidates(candidates, connections, type.id, direction, text).map((n) => ({ kind: "memo" as const, node: n }))
    : [];
  if (type && offersNewMemo(candidates, text)) targetRows.push({ kind: "create" });
  const rowCount = step === "type" ? typeRows.length : targetRows.length;
  const list = useSearchList(rowCount, [text, step, direction]);

  const runTypeWork = async (kind: "create" | "default", work: () => Promise<EdgeTypeRecord>, fallback: string) => {
    if (busy) return;
    setBusy(kind);
    setBusyName(trimmed);
    setError(null);
    try {
      chooseType(await work());
    } catch (e) {
      setError(failureMessage(e, fallback));
    } finally {
      setBusy(null);
    }
  };

  const createMemo = async () => {
    if (busy || !type) return;
    setBusy("create");
    setBusyName(trimmed);
    setError(null);
    try {
      await props.onCreateMemo(trimmed, type, direction);
      props.onClose();
    } catch (e) {
      setError(failureMessage(e, LINKS.createMemoFailed));
      setBusy(null);
    }
  };

  const activateType = (row: TypeRow) => {
    if (row.kind === "type") chooseType(row.type);
    else void runTypeWork("create", () => props.onCreateType(trimmed), LINKS.createTypeFailed);
  };

  const activateTarget = (row: TargetRow) => {
    if (!type) return;
    if (row.kind === "memo") {
      props.onLink(row.node, type, direction);
      props.onClose();
    } else void createMemo();
  };

  const onKeyDown = (e: React.KeyboardEvent) =>
    list.navigate(e, (index) => (step === "type" ? activateType(typeRows[index]) : activateTarget(targetRows[index])));

  const rowClass = rising ? "node-detail__panel-row node-detail__panel-row--rise" : "node-detail__panel-row";
  const riseDelay = (index: number) => (rising ? { animationDelay: `${index * 40}ms` } : undefined);

  const outgoing = direction === "outgoing";
  const placeholder = step === "type" ? LINKS.typeField : mode === "new" ? LINKS.targetFieldNew : LINKS.targetField;
  const emptyText =
    step === "type"
      ? edgeTypes.length === 0
        ? LINKS.noTypes
        : LINKS.noMatchingTypes
      : candidates.length === 0
        ? LINKS.noCandidates
        : LINKS.noMatchingMemos;

  return (
    <div ref={root} className="node-detail__add-link" role="dialog" aria-label={LINKS.panelName} data-testid="add-link-panel">
      <div className="node-detail__add-link-head">
        {type && (
          <>
            <button type="button" className="node-detail__add-link-type" title={LINKS.changeType} onClick={toTypeStep}>
              <LinkTypeChip type={type} />
            </button>
            <button
              type="button"
              className="node-detail__direction"
              title={outgoing ? LINKS.outgoingTitle : LINKS.incomingTitle}
              aria-label={outgoing ? LINKS.outgoingLabel : LINKS.incomingLabel}
              onClick={() => {
                setDirection(outgoing ? "incoming" : "outgoing");
                field.current?.focus();
              }}
            >
              <Icon name={outgoing ? "arrowRight" : "arrowLeft"} size={13} />
            </button>
          </>
        )}
        <input
          ref={field}
          className="node-detail__picker-field node-detail__add-link-field"
          placeholder={placeholder}
          aria-label={placeholder}
          value={text}
          disabled={busy !== null}
          onChange={(e) => {
            setText(e.target.value);
            setError(null);
          }}
          onKeyDown={onKeyDown}
        />
        <button type="button" className="node-detail__icon-button" aria-label={LINKS.addLinkTitle} title="Close" onClick={props.onClose}>
          <Icon name="x" size={13} />
        </button>
      </div>

      <ul ref={list.listRef} className="node-detail__panel-list" role="listbox" aria-label={placeholder}>
        {step === "type"
          ? typeRows.map((row, index) => (
              <SearchListRow
                key={row.kind === "type" ? row.type.id : "create"}
                list={list}
                index={index}
                className={rowClass}
                activeClassName="node-detail__panel-row--active"
                style={riseDelay(index)}
                title={row.kind === "create" ? LINKS.createTypeTitle(trimmed) : undefined}
                onPick={() => activateType(row)}
              >
                {row.kind === "type" ? (
                  <>
                    <LinkTypeChip type={row.type} />
                    {row.type.description && <span className="node-detail__panel-hint">{row.type.description}</span>}
                  </>
                ) : (
                  <>
                    <Icon name="plus" size={12} />
                    <span>{busy === "create" ? LINKS.creating(busyName) : LINKS.createType(trimmed)}</span>
                  </>
                )}
              </SearchListRow>
            ))
          : targetRows.map((row, index) => (
              <SearchListRow
                key={row.kind === "memo" ? row.node.id : "create"}
                list={list}
                index={index}
                className={rowClass}
                activeClassName="node-detail__panel-row--active"
                style={riseDelay(index)}
                title={row.kind === "create" ? LINKS.createMemoTitle(trimmed) : undefined}
                onPick={() => activateTarget(row)}
              >
                {row.kind === "memo" ? (
                  <span className="node-detail__panel-memo">{row.node.name}</span>
                ) : (
                  <>
                    <Icon name="plus" size={12} />
                    <span>{busy === "create" ? LINKS.creating(busyName) : LINKS.createMemo(trimmed)}</span>
                  </>
                )}
              </SearchListRow>
            ))}
        {rowCount === 0 && <li className="node-detail__panel-empty">{emptyText}</li>}
      </ul>

      {step === "type" && (
        <button
          type="button"
          className="node-detail__panel-generic"
          title={LINKS.withoutTypeTitle}
          disabled={busy !== null}
          onClick={() => void runTypeWork("default", props.onDefaultType, LINKS.genericLinkFailed)}
        >
          {busy === "default" ? LINKS.linking : LINKS.withoutType}
        </button>
      )}

      {error && (
        <p className="node-detail__panel-error" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}
