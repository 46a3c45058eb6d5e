// The batch link picker (`node-list__link-picker`): first a link type (or a new one), then
// the memo every selected memo is linked to.

import { useEffect, useRef, useState } from "react";
import type { EdgeTypeRecord } from "../../db/schema";
import { Icon } from "../../kit/Icon";
import { normalizeForSearch } from "../../services/node.service";
import { failureMessage } from "../../ipc";
import type { MemoRow } from "../memoRow";
import { SearchListRow, useSearchList } from "../../kit/SearchList";
import { TEXTS } from "../texts";

const MAX_ROWS = 8;

export interface BatchLinkPickerProps {
  edgeTypes: readonly EdgeTypeRecord[];
  candidates: readonly MemoRow[];
  onCreateEdgeType: (name: string) => Promise<EdgeTypeRecord>;
  onLink: (targetId: string, edgeTypeId: string) => void;
  onClose: () => void;
}

function matches(name: string, query: string): boolean {
  return normalizeForSearch(name).includes(normalizeForSearch(query));
}

export function BatchLinkPicker({ edgeTypes, candidates, onCreateEdgeType, onLink, onClose }: BatchLinkPickerProps) {
  const [type, setType] = useState<EdgeTypeRecord | null>(null);
  const [query, setQuery] = useState("");
  const [creating, setCreating] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const inputRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    inputRef.current?.focus();
  }, [type]);

  const trimmed = query.trim();
  const typeRows = type === null ? edgeTypes.filter((t) => matches(t.name, query)).slice(0, MAX_ROWS) : [];
  const canCreate =
    type === null && trimmed !== "" && !edgeTypes.some((t) => t.name.toLowerCase() === trimmed.toLowerCase());
  const targetRows = type !== null ? candidates.filter((r) => matches(r.node.name, query)).slice(0, MAX_ROWS) : [];
  const rowCount = type === null ? typeRows.length + (canCreate ? 1 : 0) : targetRows.length;
  const list = useSearchList(rowCount, [query, type]);

  const chooseType = (t: EdgeTypeRecord) => {
    setType(t);
    setQuery("");
    setError(null);
  };

  const create = async () => {
    if (creating !== null) return;
    setCreating(trimmed);
    setError(null);
    try {
      chooseType(await onCreateEdgeType(trimmed));
    } catch (e) {
      setError(failureMessage(e, TEXTS.createLinkTypeFailed));
    } finally {
      setCreating(null);
    }
  };

  const activate = (index: number) => {
    if (type === null) {
      if (index < typeRows.length) chooseType(typeRows[index]);
      else if (canCreate) void create();
    } else if (targetRows[index]) {
      onLink(targetRows[index].node.id, type.id);
      onClose();
    }
  };

  const onKeyDown = (e: React.KeyboardEvent) => {
    if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      if (type !== null) {
        setType(null);
        setQuery("");
      } else onClose();
    } else list.navigate(e, activate);
  };

  const row = (index: number, extra = "") => ({
    list,
    index,
    className: `node-list__link-row${extra}`,
    activeClassName: "node-list__link-row--active",
    onPick: () => activate(index),
  });

  return (
    <div className="node-list__link-picker" role="group" aria-label={TEXTS.batchLink} onKeyDown={onKeyDown} data-testid="batch-link">
      <div className="node-list__link-head">
        {type !== null ? (
          <button
            type="button"
            className="node-list__link-type"
            title={TEXTS.changeLinkType}
            onClick={() => {
              setType(null);
              setQuery("");
            }}
          >
            <Icon name="chevron-left" size={12} />
            <span className="node-list__link-dot" style={{ background: type.colorHex }} aria-hidden="true" />
            {type.name}
          </button>
        ) : (
          <span className="node-list__link-title">{TEXTS.linkTo}</span>
        )}
        <button type="button" className="node-list__link-close" aria-label={TEXTS.close} onClick={onClose}>
          ×
        </button>
      </div>
      <input
        ref={inputRef}
        className="kit-menu__search"
        type="text"
        value={query}
        placeholder={type === null ? TEXTS.searchLinkType : TEXTS.searchTarget}
        aria-label={type === null ? TEXTS.searchLinkType : TEXTS.searchTarget}
        onChange={(e) => {
          setQuery(e.target.value);
          setError(null);
        }}
      />
      <ul ref={list.listRef} className="node-list__link-list" role="listbox">
        {type === null &&
          typeRows.map((t, i) => (
            <SearchListRow key={t.id} {...row(i)}>
              <span className="node-list__link-dot" style={{ background: t.colorHex }} aria-hidden="true" />
              {t.name}
            </SearchListRow>
          ))}
        {canCreate && (
          <SearchListRow {...row(typeRows.length, " node-list__link-row--create")} title={TEXTS.createLinkTypeTitle(trimmed)}>
            <Icon name="plus" size={12} strokeWidth={2} />
            {creating !== null ? TEXTS.creatingLinkType(creating) : TEXTS.createLinkType(trimmed)}
          </SearchListRow>
        )}
        {type !== null &&
          targetRows.map((r, i) => (
            <SearchListRow key={r.node.id} {...row(i)}>
              {r.node.name}
            </SearchListRow>
          ))}
        {rowCount === 0 && (
          <li className="node-list__link-empty">
            {type !== null ? TEXTS.noMatchingMemos : edgeTypes.length === 0 ? TEXTS.firstLinkType : TEXTS.noMatchingLinkTypes}
          </li>
        )}
      </ul>
      {error && (
        <p className="node-list__link-error" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}
