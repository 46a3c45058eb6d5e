import { useEffect, useRef, useState } from "react";
import { useKeyLayer } from "../../app/keys";
import type { LinkRequest } from "../../app/frameState";
import type { EdgeTypeRecord, NodeRecord } from "../../db/schema";
import { Icon } from "../../kit";
import { TagChip } from "../../kit/tags/TagChip";
import { failureMessage } from "../../ipc";
import { isPlainPress } from "../plainKey";
import { DETAIL, LINKS } from "../texts";
import { AddLinkPanel, type AddLinkMode } from "./AddLinkPanel";
import { filterConnections, type Connection } from "./connections";
import { LinkTypeChip, UNKNOWN_COLOR } from "./LinkTypeChip";
import {
  addLink,
  createLinkType,
  createMemoAndLink,
  defaultLinkType,
  removeLink,
  retypeLink,
  reverseLink,
  type LinkOwner,
} from "./linkOperations";
import { TypePicker } from "./TypePicker";
import "./links.css";

export interface LinksEditorProps {
  owner: LinkOwner;
  connections: readonly Connection[];
  edgeTypes: readonly EdgeTypeRecord[];
  /** Every visible memo other than this one. */
  candidates: readonly NodeRecord[];
  /** The palette's request to link from this memo: it opens the add-link panel once. */
  request: LinkRequest | null;
  /** Re-reads the connections and the link types after a change. */
  onReload: () => Promise<void>;
  /** After a removal: the connections without the removed row. */
  onConnectionsChange: (connections: Connection[]) => void;
  /** The detail's save error (null clears it). */
  onError: (message: string | null) => void;
  onOpenMemo: (id: string) => void;
  /** A memo made here: opened with its name focused. */
  onCreatedMemo: (id: string) => void;
}

function otherName(c: Connection): string {
  return c.otherNode ? c.otherNode.name : LINKS.unknownMemo(c.otherNodeId);
}

/** The "Links" section: the memo's links both ways, their edits, and adding links. */
export function LinksEditor(props: LinksEditorProps) {
  const { owner, connections, edgeTypes, candidates } = props;
  const [search, setSearch] = useState("");
  const [panelOpen, setPanelOpen] = useState(false);
  const [panelMode, setPanelMode] = useState<AddLinkMode>("existing");
  const [panelKey, setPanelKey] = useState(0);
  const [pickerFor, setPickerFor] = useState<string | null>(null);

  const openPanel = (mode: AddLinkMode) => {
    setPanelMode(mode);
    setPanelKey((k) => k + 1);
    setPanelOpen(true);
  };

  // "l" opens the panel on an existing memo.
  useKeyLayer("view", true, (e) => {
    if (!isPlainPress(e, "l")) return false;
    openPanel("existing");
    return true;
  });

  const handledRequest = useRef<number | null>(null);
  const { request } = props;
  useEffect(() => {
    if (!request || request.nodeId !== owner.id || handledRequest.current === request.token) return;
    handledRequest.current = request.token;
    openPanel(request.mode);
  }, [request, owner.id]);

  const shown = filterConnections(connections, search);
  const searching = search.trim() !== "";

  const operate = async (work: () => Promise<void>, fallback: string) => {
    props.onError(null);
    try {
      await work();
      await props.onReload();
    } catch (e) {
      props.onError(failureMessage(e, fallback));
    }
  };

  const remove = async (c: Connection) => {
    props.onError(null);
    try {
      await removeLink(owner, c);
      props.onConnectionsChange(connections.filter((x) => x.edgeId !== c.edgeId));
    } catch (e) {
      props.onError(failureMessage(e, LINKS.removeFailed));
    }
  };

  const retype = (c: Connection, type: EdgeTypeRecord) => {
    setPickerFor(null);
    void operate(() => retypeLink(owner, c, type.id), LINKS.retypeFailed);
  };

  // A type made or looked up inside a picker: the detail re-reads the link types, the picker
  // then uses it.
  const newType = async (name: string) => {
    const type = await createLinkType(name);
    await props.onReload();
    return type;
  };
  const genericType = async () => {
    const type = await defaultLinkType();
    await props.onReload();
    return type;
  };

  return (
    <section className="node-detail__section node-detail__links" aria-label={DETAIL.sectionLinks}>
      <header className="node-detail__section-head">
        <h2 className="node-detail__section-title">{DETAIL.sectionLinks}</h2>
        <span className="node-detail__count" data-testid="links-count">
          {searching ? `${shown.length} / ${connections.length}` : connections.length}
        </span>
        <span className="node-detail__section-spacer" />
        {connections.length > 0 && (
          <input
            className="node-detail__links-search"
            placeholder={LINKS.search}
            aria-label={LINKS.search}
            value={search}
            onChange={(e) => setSearch(e.target.value)}
            onKeyDown={(e) => {
              if (e.key !== "Escape") return;
              e.preventDefault();
              e.stopPropagation();
              if (search) setSearch("");
              else e.currentTarget.blur();
            }}
          />
        )}
        <button
          type="button"
          className="node-detail__chip-button"
          title={LINKS.addLinkTitle}
          onClick={() => {
            setPanelMode("existing");
            setPanelKey((k) => k + 1);
            setPanelOpen((open) => !open);
          }}
        >
          <Icon name="plus" size={12} />
          {LINKS.addLink}
        </button>
      </header>

      {panelOpen && (
        <AddLinkPanel
          key={panelKey}
          mode={panelMode}
          edgeTypes={edgeTypes}
          candidates={candidates}
          connections={connections}
          onCreateType={newType}
          onDefaultType={genericType}
          onLink={(target, type, direction) =>
            void operate(() => addLink(owner, target.id, type.id, direction), LINKS.addFailed)
          }
          onCreateMemo={async (name, type, direction) => {
            props.onError(null);
            const id = await createMemoAndLink(owner, name, type.id, direction);
            props.onCreatedMemo(id);
          }}
          onClose={() => setPanelOpen(false)}
        />
      )}

      {connections.length === 0 ? (
        <p className="node-detail__empty">{LINKS.none}</p>
      ) : shown.length === 0 ? (
        <p className="node-detail__empty">{LINKS.noMatch(search.trim())}</p>
      ) : (
        <ul className="node-detail__link-list">
          {shown.map((c) => (
            <LinkRow
              key={c.edgeId}
              connection={c}
              edgeTypes={edgeTypes}
              pickerOpen={pickerFor === c.edgeId}
              onTogglePicker={() => setPickerFor((id) => (id === c.edgeId ? null : c.edgeId))}
              onClosePicker={() => setPickerFor(null)}
              onRetype={(type) => retype(c, type)}
              onCreateType={newType}
              onDefaultType={genericType}
              onReverse={() => void operate(() => reverseLink(owner, c), LINKS.reverseFailed)}
              onRemove={() => void remove(c)}
              onOpen={props.onOpenMemo}
            />
          ))}
        </ul>
      )}
    </section>
  );
}

interface LinkRowProps {
  connection: Connection;
  edgeTypes: readonly EdgeTypeRecord[];
  pickerOpen: boolean;
  onTogglePicker: () => void;
  onClosePicker: () => void;
  onRetype: (type: EdgeTypeRecord) => void;
  onCreateType: (name: string) => Promise<EdgeTypeRecord>;
  onDefaultType: () => Promise<EdgeTypeRecord>;
  onReverse: () => void;
  onRemove: () => void;
  onOpen: (id: string) => void;
}

function LinkRow(props: LinkRowProps) {
  const c = props.connection;
  const chip = useRef<HTMLButtonElement>(null);
  const name = otherName(c);
  const typeName = c.edgeType ? c.edgeType.name : LINKS.unknownLink(c.edgeTypeId);
  const firstTag = c.otherTags[0];

  const self = (
    <span className="node-detail__link-self">
      <span className="node-detail__link-dot" aria-hidden="true" />
      {LINKS.thisMemo}
    </span>
  );
  const other = (
    <span className="node-detail__link-other">
      {c.otherNode ? (
        <button type="button" className="node-detail__link-memo" onClick={() => props.onOpen(c.otherNodeId)}>
          {name}
        </button>
      ) : (
        <span className="node-detail__link-memo node-detail__link-memo--missing">{name}</span>
      )}
      {firstTag && <TagChip tag={firstTag} />}
    </span>
  );
  const connector = (
    <span className="node-detail__link-connector">
      <button
        ref={chip}
        type="button"
        className="node-detail__link-type"
        title={LINKS.changeType}
        aria-label={LINKS.changeTypeLabel(typeName)}
        aria-expanded={props.pickerOpen}
        onClick={props.onTogglePicker}
      >
        {c.edgeType ? (
          <LinkTypeChip type={c.edgeType} />
        ) : (
          <span className="link-type-chip link-type-chip--unknown" style={{ color: UNKNOWN_COLOR }}>
            {typeName}
          </span>
        )}
      </button>
      <Icon name="arrowRight" size={13} className="node-detail__link-arrow" />
    </span>
  );

  return (
    <li className="node-detail__link-row" data-testid="link-row" data-direction={c.direction}>
      <span className="node-detail__link-path">
        {c.direction === "outgoing" ? (
          <>
            {self}
            {connector}
            {other}
          </>
        ) : (
          <>
            {other}
            {connector}
            {self}
          </>
        )}
      </span>
      <span className="node-detail__link-actions">
        <button
          type="button"
          className="node-detail__icon-button"
          title={LINKS.reverse}
          aria-label={LINKS.reverseLabel(name)}
          onClick={props.onReverse}
        >
          <Icon name="swap" size={13} />
        </button>
        <button
          type="button"
          className="node-detail__icon-button node-detail__icon-button--danger"
          title={LINKS.remove}
          aria-label={LINKS.removeLabel(name)}
          onClick={props.onRemove}
        >
          <Icon name="x" size={13} />
        </button>
      </span>
      {props.pickerOpen && (
        <TypePicker
          anchor={chip}
          edgeTypes={props.edgeTypes}
          currentId={c.edgeTypeId}
          onPick={props.onRetype}
          onCreate={props.onCreateType}
          onDefault={props.onDefaultType}
          onClose={props.onClosePicker}
        />
      )}
    </li>
  );
}
