import { useState } from "react";
import { useEscape } from "../app/keys";
import { useStore } from "../core/store";
import { ErrorBody, ScanningBody } from "./DialogParts";
import { VAULT_TEXTS as T } from "./texts";
import { closeVaultImport, markdownImportState, runVaultImport, type VaultImportPreview } from "./vaultImport";
import "./import.css";

const B = "markdown-import-modal";

function Stats({ preview }: { preview: VaultImportPreview }) {
  const n = preview.newNotes.length;
  return (
    <ul className={`${B}__stats`} data-testid="markdown-import-stats">
      <li>
        <strong>{T.notes(n)}</strong>
        {T.willBecome}
        {preview.skippedExisting > 0 && T.skipped(preview.skippedExisting)}
        {preview.unreadable > 0 && T.unreadable(preview.unreadable)}
      </li>
      <li>
        <strong>{T.tags(preview.distinctTagCount)}</strong>
        {preview.newTagCount > 0 ? T.newTags(preview.newTagCount) : T.allExisting}
      </li>
      <li>
        <strong>{T.links(preview.resolvableLinkCount)}</strong>
        {T.betweenNotes}
      </li>
    </ul>
  );
}

function Confirming({ preview }: { preview: VaultImportPreview }) {
  const [classify, setClassify] = useState(false);
  const n = preview.newNotes.length;
  return (
    <>
      <h2 className={`${B}__title`}>{T.confirmTitle}</h2>
      {n === 0 ? (
        <p className={`${B}__help`}>{preview.skippedExisting > 0 ? T.allImported : T.noNotes}</p>
      ) : (
        <>
          <p className={`${B}__help`}>{T.confirmHelp}</p>
          <Stats preview={preview} />
          {preview.untaggedCount > 0 && (
            <label className={`${B}__option`}>
              <input type="checkbox" checked={classify} onChange={(e) => setClassify(e.target.checked)} />
              <span>
                {T.classify} <span className={`${B}__muted`}>({preview.untaggedCount})</span>
                <span className={`${B}__option-help`}>{T.classifyHelp}</span>
                <span className={`${B}__option-help`} data-testid="markdown-import-ai-estimate">
                  {T.estimate(preview.estimatedAiTokens, preview.aiBatchCount)}
                </span>
              </span>
            </label>
          )}
        </>
      )}
      <div className={`${B}__actions`}>
        <button type="button" className={`${B}__ghost`} onClick={closeVaultImport}>
          {T.cancel}
        </button>
        <button type="button" className={`${B}__primary`} disabled={n === 0} onClick={() => void runVaultImport(classify)}>
          {T.importN(n)}
        </button>
      </div>
    </>
  );
}

export function MarkdownImportDialog() {
  const state = useStore(markdownImportState);
  const cancellable = state.kind === "confirming" || state.kind === "error" || state.kind === "importing";
  useEscape(state.kind !== "idle", () => cancellable && closeVaultImport());
  if (state.kind === "idle") return null;
  return (
    <div className={`${B}-overlay`} role="dialog" aria-modal="true">
      <div className={B}>
        {state.kind === "scanning" && <ScanningBody block={B} title={T.scanningTitle} help={T.scanningHelp} />}
        {state.kind === "confirming" && <Confirming preview={state.preview} />}
        {state.kind === "importing" && (
          <>
            <h2 className={`${B}__title`}>{T.importingTitle}</h2>
            <p className={`${B}__help`} data-testid="markdown-import-progress">
              {T.progress(state.done, state.total)}
            </p>
            <div
              className={`${B}__progress`}
              role="progressbar"
              aria-valuemin={0}
              aria-valuemax={state.total}
              aria-valuenow={state.done}
            >
              <div
                className={`${B}__progress-fill`}
                style={{ width: `${state.total === 0 ? 0 : Math.round((state.done / state.total) * 100)}%` }}
              />
            </div>
            <div className={`${B}__actions`}>
              <button type="button" className={`${B}__ghost`} onClick={closeVaultImport}>
                {T.background}
              </button>
            </div>
          </>
        )}
        {state.kind === "error" && (
          <ErrorBody block={B} title={T.failedTitle} message={state.message} close={T.close} onClose={closeVaultImport} />
        )}
      </div>
    </div>
  );
}
