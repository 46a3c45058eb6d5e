import { useEffect, useRef, useState } from "react";
import { openExternalUrl } from "../../host/shell";
import { failureMessage } from "../../ipc";
import { Icon, StatusBadge } from "../../kit";
import { usePressOutside } from "../../kit/popover";
import { showToast } from "../../kit/toast";
import { capturedAgo, capturedAt, urlShortForm } from "../detailText";
import { termsWith, urlToSave } from "../fieldRules";
import { DETAIL } from "../texts";

/** "Captured": when the memo was made, and how long ago. */
export function CapturedBlock({ createdAt }: { createdAt: Date }) {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 30_000);
    return () => clearInterval(timer);
  }, []);
  return (
    <div className="node-detail__aside-block">
      <div className="kit-eyebrow node-detail__eyebrow">{DETAIL.captured}</div>
      <div className="node-detail__captured">{capturedAt(createdAt)}</div>
      <div className="node-detail__captured-ago">{capturedAgo(createdAt, now)}</div>
    </div>
  );
}

/** "URL": the address in short form (opened outside the application), and its editor. */
export function UrlBlock({ url, onCommit }: { url: string | null; onCommit: (url: string | null) => void }) {
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState(url ?? "");
  const field = useRef<HTMLInputElement>(null);
  const cancelled = useRef(false);
  useEffect(() => setText(url ?? ""), [url]);
  useEffect(() => {
    if (editing) field.current?.focus();
  }, [editing]);

  const commit = () => {
    setEditing(false);
    if (cancelled.current) {
      cancelled.current = false;
      setText(url ?? "");
      return;
    }
    const next = urlToSave(text, url);
    if (next !== undefined) onCommit(next);
  };

  return (
    <div className="node-detail__aside-block">
      <div className="kit-eyebrow node-detail__eyebrow">{DETAIL.url}</div>
      {editing ? (
        <input
          ref={field}
          className="node-detail__aside-field"
          type="url"
          placeholder={DETAIL.urlPlaceholder}
          aria-label={DETAIL.url}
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
              cancelled.current = true;
              e.currentTarget.blur();
            }
          }}
        />
      ) : url ? (
        <div className="node-detail__url">
          <a
            className="node-detail__url-link"
            href={url}
            title={url}
            data-testid="detail-url"
            onClick={(e) => {
              e.preventDefault();
              openExternalUrl(url).catch((error) => showToast({ title: failureMessage(error, DETAIL.openUrlFailed) }));
            }}
          >
            <Icon name="externalLink" size={12} />
            <span>{urlShortForm(url)}</span>
          </a>
          <button type="button" className="node-detail__icon-button" title={DETAIL.editUrl} aria-label={DETAIL.editUrl} onClick={() => setEditing(true)}>
            <Icon name="pen" size={12} />
          </button>
        </div>
      ) : (
        <button type="button" className="node-detail__stub" onClick={() => setEditing(true)}>
          <Icon name="link" size={13} />
          {DETAIL.addUrl}
        </button>
      )}
    </div>
  );
}

/** "Search terms": chips with a remove button and a field that adds terms. */
export function SearchTermsBlock({ terms: stored, onCommit }: { terms: readonly string[]; onCommit: (terms: string[]) => void }) {
  // A local copy, so terms added one after another build on each other before the saves return;
  // replaced whenever the stored list changes.
  const [terms, setTerms] = useState<readonly string[]>(stored);
  useEffect(() => setTerms(stored), [stored]);
  const change = (next: string[]) => {
    setTerms(next);
    onCommit(next);
  };
  const [adding, setAdding] = useState(false);
  const [text, setText] = useState("");
  const field = useRef<HTMLInputElement>(null);
  const closing = useRef(false);
  useEffect(() => {
    if (adding) field.current?.focus();
  }, [adding]);

  /** Adds the trimmed text unless it is empty or already there (ignoring case). */
  const add = () => {
    const next = termsWith(terms, text);
    setText("");
    if (next) change(next);
  };

  return (
    <div className="node-detail__aside-block">
      <div className="kit-eyebrow node-detail__eyebrow">{DETAIL.searchTerms}</div>
      <div className="node-detail__terms" data-testid="search-terms">
        {terms.map((term) => (
          <span key={term} className="node-detail__term">
            {term}
            <button
              type="button"
              className="node-detail__term-remove"
              title={DETAIL.removeTerm}
              aria-label={DETAIL.removeTermLabel(term)}
              onClick={() => change(terms.filter((t) => t !== term))}
            >
              ×
            </button>
          </span>
        ))}
        {adding ? (
          <input
            ref={field}
            className="node-detail__aside-field node-detail__term-field"
            placeholder={DETAIL.addTermPlaceholder}
            aria-label={DETAIL.addTermPlaceholder}
            value={text}
            onChange={(e) => setText(e.target.value)}
            onBlur={() => {
              if (closing.current) closing.current = false;
              else add();
              setAdding(false);
            }}
            onKeyDown={(e) => {
              if (e.key === "Enter") {
                e.preventDefault();
                add();
              } else if (e.key === "Escape") {
                e.preventDefault();
                e.stopPropagation();
                closing.current = true;
                setText("");
                e.currentTarget.blur();
              }
            }}
          />
        ) : (
          <button type="button" className="node-detail__stub node-detail__stub--inline" onClick={() => setAdding(true)}>
            <Icon name="plus" size={12} />
            {DETAIL.addTerm}
          </button>
        )}
      </div>
    </div>
  );
}

export type DeleteState = { kind: "idle" } | { kind: "confirming" } | { kind: "deleting" } | { kind: "error"; message: string };

export interface MemoAction {
  label: string;
  run: () => void;
}

export interface StatusActionsProps {
  hidden: boolean;
  saving: boolean;
  actions: readonly MemoAction[];
  deleteState: DeleteState;
  onDelete: () => void;
  onConfirmDelete: () => void;
  onCancelDelete: () => void;
}

/** The aside's head: visibility, the actions menu, delete with confirmation, "Saving…". */
export function StatusActions(props: StatusActionsProps) {
  const [menuOpen, setMenuOpen] = useState(false);
  const trigger = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  usePressOutside(menuOpen, [trigger, menu], () => setMenuOpen(false));
  const { deleteState } = props;
  const confirming = deleteState.kind === "confirming" || deleteState.kind === "deleting";

  return (
    <div className="node-detail__aside-block node-detail__status">
      <div className="node-detail__status-row">
        {props.hidden ? (
          <StatusBadge tone="warn">{DETAIL.statusHidden}</StatusBadge>
        ) : (
          <StatusBadge tone="good">{DETAIL.statusVisible}</StatusBadge>
        )}
        {props.saving && (
          <span className="node-detail__saving" data-testid="detail-saving">
            {DETAIL.saving}
          </span>
        )}
      </div>
      <div className="node-detail__action-row">
        {props.actions.length > 0 && (
          <div className="node-detail__menu-wrap">
            <button
              ref={trigger}
              type="button"
              className="node-detail__chip-button"
              aria-haspopup="menu"
              aria-expanded={menuOpen}
              onClick={() => setMenuOpen((o) => !o)}
            >
              {DETAIL.actions}
              <Icon name="chevron-down" size={12} />
            </button>
            {menuOpen && (
              <div ref={menu} className="node-detail__menu kit-menu" role="menu">
                {props.actions.map((action) => (
                  <button
                    key={action.label}
                    type="button"
                    role="menuitem"
                    className="kit-menu__item"
                    onClick={() => {
                      setMenuOpen(false);
                      action.run();
                    }}
                  >
                    {action.label}
                  </button>
                ))}
              </div>
            )}
          </div>
        )}
        {confirming ? (
          <>
            <button
              type="button"
              className="node-detail__chip-button node-detail__chip-button--danger"
              disabled={deleteState.kind === "deleting"}
              onClick={props.onConfirmDelete}
            >
              {deleteState.kind === "deleting" ? DETAIL.deleting : DETAIL.confirm}
            </button>
            <button type="button" className="node-detail__chip-button" disabled={deleteState.kind === "deleting"} onClick={props.onCancelDelete}>
              {DETAIL.cancel}
            </button>
          </>
        ) : (
          <button type="button" className="node-detail__chip-button node-detail__chip-button--danger" onClick={props.onDelete}>
            <Icon name="trash" size={12} />
            {DETAIL.delete}
          </button>
        )}
      </div>
      {deleteState.kind === "error" && (
        <p className="node-detail__delete-error" role="alert">
          {deleteState.message}
        </p>
      )}
    </div>
  );
}
