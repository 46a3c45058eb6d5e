// The export dialog: a view of the export store. Every button calls one of the store's
// operations; nothing here holds state of its own.

import { useEffect, useRef, useSyncExternalStore } from "react";
import { useKeyLayer } from "../app/keys";
import type { AppleNotesExportSummary } from "./exportAppleNotes";
import type { MarkdownExportSummary } from "./exportMarkdown";
import type { ExportState, ExportStore } from "./exportState";
import { EXPORT_TEXTS as T } from "./texts";
import "./export-dialog.css";

type Stat = { n: number; text: (n: number) => string; warn?: boolean };

function Stats({ stats }: { stats: readonly Stat[] }) {
  return (
    <ul className="export-modal__stats">
      {stats
        .filter((s) => !s.warn || s.n > 0)
        .map((s) => (
          <li key={s.text(2)} className={s.warn ? "export-modal__warn" : undefined}>
            <b>{s.n}</b> {s.text(s.n)}
          </li>
        ))}
    </ul>
  );
}

function MarkdownSummary({ summary }: { summary: MarkdownExportSummary }) {
  return (
    <>
      <p className="export-modal__help export-modal__folder">{T.writtenTo(summary.folder)}</p>
      <Stats
        stats={[
          { n: summary.memosExported, text: T.memosExported },
          { n: summary.imagesCopied, text: T.imagesCopied },
          { n: summary.imagesMissing, text: T.imagesMissing, warn: true },
          { n: summary.skippedHidden, text: T.skippedHidden, warn: true },
          { n: summary.hiddenExported, text: T.hiddenExported, warn: true },
        ]}
      />
      {summary.orphans.length > 0 && (
        <div className="export-modal__orphans">
          <p className="export-modal__help">{T.orphans(summary.orphans.length)}</p>
          <ul className="export-modal__orphan-list">
            {summary.orphans.map((path) => (
              <li key={path}>{path}</li>
            ))}
          </ul>
        </div>
      )}
    </>
  );
}

function NotesSummary({ summary }: { summary: AppleNotesExportSummary }) {
  return (
    <Stats
      stats={[
        { n: summary.created, text: T.notesCreated },
        { n: summary.updated, text: T.notesUpdated },
        { n: summary.skippedHidden, text: T.skippedHidden, warn: true },
        { n: summary.unmapped, text: T.notesUnmapped, warn: true },
      ]}
    />
  );
}

function Body({ state, store }: { state: Exclude<ExportState, { kind: "idle" }>; store: ExportStore }) {
  const close = () => store.closeExport();
  const cancel = (
    <button type="button" className="export-modal__secondary" onClick={close}>
      {T.cancel}
    </button>
  );
  const primary = (label: string, onClick: () => void) => (
    <button type="button" className="export-modal__primary" onClick={onClick}>
      {label}
    </button>
  );
  switch (state.kind) {
    case "choosing": {
      const n = state.hiddenIncluded;
      return (
        <>
          <h2 id="export-modal-title" className="export-modal__title">{T.title(state.label)}</h2>
          <p className="export-modal__help">{T.chooseHelp}</p>
          <div className="export-modal__choices">
            <button type="button" className="export-modal__choice" onClick={() => void store.chooseExportTarget("markdown")}>
              <span className="export-modal__choice-title">{T.markdownChoice}</span>
              <span className="export-modal__choice-help">{T.markdownChoiceHelp}</span>
              {n > 0 && <span className="export-modal__choice-note">{T.markdownChoiceNote(n)}</span>}
            </button>
            <button type="button" className="export-modal__choice" onClick={() => void store.chooseExportTarget("apple-notes")}>
              <span className="export-modal__choice-title">{T.notesChoice}</span>
              <span className="export-modal__choice-help">{T.notesChoiceHelp}</span>
              {n > 0 && <span className="export-modal__choice-note">{T.notesChoiceNote}</span>}
            </button>
          </div>
          <div className="export-modal__actions">{cancel}</div>
        </>
      );
    }
    case "confirm-hidden":
      return (
        <>
          <h2 id="export-modal-title" className="export-modal__title">{T.title(state.label)}</h2>
          <p className="export-modal__help">{T.confirmHelp(state.hiddenIncluded)}</p>
          <div className="export-modal__actions">
            {cancel}
            {primary(T.export, () => void store.confirmHiddenExport())}
          </div>
        </>
      );
    case "running":
      return (
        <>
          <h2 id="export-modal-title" className="export-modal__title">{T.runningTitle(state.label)}</h2>
          <p className="export-modal__help">{state.target === "markdown" ? T.runningMarkdown : T.runningNotes}</p>
          <div className="export-modal__spinner" aria-hidden="true" />
        </>
      );
    case "error":
      return (
        <>
          <h2 id="export-modal-title" className="export-modal__title">{T.failed}</h2>
          <p className="export-modal__error" role="alert">
            {state.message}
          </p>
          <div className="export-modal__actions">{primary(T.close, close)}</div>
        </>
      );
    case "done":
      return (
        <>
          <h2 id="export-modal-title" className="export-modal__title">{T.complete}</h2>
          {state.target === "markdown" ? (
            <MarkdownSummary summary={state.summary as MarkdownExportSummary} />
          ) : (
            <NotesSummary summary={state.summary as AppleNotesExportSummary} />
          )}
          <div className="export-modal__actions">{primary(T.done, close)}</div>
        </>
      );
  }
}

export function ExportDialog({ store }: { store: ExportStore }) {
  const state = useSyncExternalStore(store.subscribe, store.get);
  const panel = useRef<HTMLDivElement>(null);
  const open = state.kind !== "idle";
  // Escape closes every step but the run, which cannot be dismissed.
  useKeyLayer("overlay", open, (e) => {
    if (e.key !== "Escape") return false;
    if (state.kind !== "running") store.closeExport();
    return true;
  });
  // Each step moves focus into the panel, so the keyboard reaches its buttons.
  useEffect(() => {
    if (!open) return;
    const target = panel.current?.querySelector<HTMLElement>(".export-modal__primary, .export-modal__choice") ?? panel.current;
    target?.focus({ preventScroll: true });
  }, [open, state.kind]);
  if (state.kind === "idle") return null;
  return (
    <div className="export-modal-overlay" role="dialog" aria-modal="true" aria-labelledby="export-modal-title" data-testid="export-dialog">
      <div className="export-modal" ref={panel} tabIndex={-1} data-state={state.kind}>
        <Body state={state} store={store} />
      </div>
    </div>
  );
}
