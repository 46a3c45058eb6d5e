// What the two columns share: the header with its count, the search box, the create form,
// the error line and the empty states around the column's own list.

import type { KeyboardEvent, ReactNode } from "react";
import { Icon } from "../kit/Icon";
import { useStore } from "../core/store";
import type { VocabularyRecord } from "../services/vocabulary.service";
import type { ColumnState, VocabularyColumn } from "./columns";
import { NAME_MAX } from "./fields";
import { TEXTS } from "./texts";

export interface ColumnTexts {
  eyebrow: string;
  search: string;
  add: string;
  namePlaceholder: string;
  noMatch: (query: string) => string;
  none: string;
}

function CreateForm<R extends VocabularyRecord>({ column, texts }: { column: VocabularyColumn<R>; texts: ColumnTexts }) {
  const { draft, busy } = useStore(column.store) as ColumnState<R>;
  if (!draft) return null;
  const cancelOnEscape = (e: KeyboardEvent) => {
    if (e.key !== "Escape") return;
    e.preventDefault();
    e.stopPropagation();
    column.closeDraft();
  };
  return (
    <form
      className="tl-create"
      data-testid="tl-create"
      onSubmit={(e) => {
        e.preventDefault();
        void column.saveDraft();
      }}
    >
      <input
        type="color"
        className="tl-create__color"
        value={draft.colorHex}
        aria-label={TEXTS.newColor}
        onChange={(e) => column.editDraft({ colorHex: e.target.value })}
      />
      <input
        type="text"
        className="tl-input tl-create__name"
        value={draft.name}
        placeholder={texts.namePlaceholder}
        aria-label={texts.namePlaceholder}
        maxLength={NAME_MAX}
        autoFocus
        onChange={(e) => column.editDraft({ name: e.target.value })}
        onKeyDown={cancelOnEscape}
      />
      <input
        type="text"
        className="tl-input tl-create__description"
        value={draft.description}
        placeholder={TEXTS.createDescriptionPlaceholder}
        aria-label={TEXTS.createDescriptionPlaceholder}
        onChange={(e) => column.editDraft({ description: e.target.value })}
        onKeyDown={cancelOnEscape}
      />
      <div className="tl-create__actions">
        <button type="button" className="tl-button" onClick={() => column.closeDraft()}>
          {TEXTS.cancel}
        </button>
        <button type="submit" className="tl-button tl-button--primary" disabled={busy}>
          {TEXTS.save}
        </button>
      </div>
    </form>
  );
}

export function ColumnFrame<R extends VocabularyRecord>({
  column,
  texts,
  shown,
  testId,
  children,
}: {
  column: VocabularyColumn<R>;
  texts: ColumnTexts;
  /** How many entries the search leaves. */
  shown: number;
  testId: string;
  children: ReactNode;
}) {
  const state = useStore(column.store) as ColumnState<R>;
  const { query, loading, error, entries } = state;
  const typed = query.trim();
  const onSearchKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter") {
      e.preventDefault();
      if (column.canCreateFromQuery(shown)) void column.createFromQuery();
    }
  };
  let body: ReactNode = children;
  if (loading) body = <p className="tl-empty">{TEXTS.loading}</p>;
  else if (typed !== "" && shown === 0)
    body = (
      <div className="tl-empty">
        <p>{texts.noMatch(typed)}</p>
        <button type="button" className="tl-button" disabled={state.busy} onClick={() => void column.createFromQuery()}>
          <Icon name="plus" size={12} strokeWidth={2} />
          {TEXTS.create(typed)}
        </button>
      </div>
    );
  else if (entries.length === 0) body = <p className="tl-empty">{texts.none}</p>;

  return (
    <section className="tl-column" data-testid={testId} aria-label={texts.eyebrow}>
      <header className="tl-column__head">
        <div className="tl-column__title">
          <span className="kit-eyebrow kit-eyebrow--accent">{texts.eyebrow}</span>
          <span className="tl-count" data-testid="tl-count">
            {shown}
            {typed !== "" ? ` / ${entries.length}` : ""}
          </span>
        </div>
        <button type="button" className="tl-button tl-button--add" onClick={() => column.openDraft()}>
          <Icon name="plus" size={12} strokeWidth={2} />
          {texts.add}
        </button>
      </header>
      <div className="tl-search">
        <Icon name="search" size={13} />
        <input
          type="text"
          className="tl-search__input"
          value={query}
          placeholder={texts.search}
          aria-label={texts.search}
          spellCheck={false}
          onChange={(e) => column.setQuery(e.target.value)}
          onKeyDown={onSearchKey}
        />
        {query !== "" && (
          <button type="button" className="tl-search__clear" aria-label={TEXTS.clearSearch} onClick={() => column.setQuery("")}>
            <Icon name="x" size={12} />
          </button>
        )}
      </div>
      {error && (
        <p className="tl-error" role="alert">
          {error}
        </p>
      )}
      <CreateForm column={column} texts={texts} />
      <div className="tl-column__body">{body}</div>
    </section>
  );
}
