import { useState } from "react";
import { useEscape } from "../app/keys";
import type { FileMeta } from "../host/files";
import { useStore } from "../core/store";
import { ErrorBody, ScanningBody } from "./DialogParts";
import { closeFolderImport, filterByDepth, folderImportState, maxDepth, runFolderImport } from "./folderImport";
import { FOLDER_TEXTS as T } from "./texts";
import "./import.css";

const B = "folder-import-modal";

function Confirming({ files, unreadable }: { files: FileMeta[]; unreadable: number }) {
  const [depth, setDepth] = useState<number | null>(null);
  const [classify, setClassify] = useState(false);
  const n = filterByDepth(files, depth).length;
  const m = maxDepth(files);
  return (
    <>
      <h2 className={`${B}__title`}>{T.confirmTitle}</h2>
      <p className={`${B}__help`}>
        {files.length === 0 ? (
          T.noFiles
        ) : (
          <>
            <strong>{n}</strong>
            {T.willBecome(n)}
            {m > 0 && T.chooseDepth}
          </>
        )}
        {unreadable > 0 && T.unreadable(unreadable)}
      </p>
      {m > 0 && (
        <label className={`${B}__depth`}>
          <span className={`${B}__depth-label`}>{T.depthLabel}</span>
          <select
            className={`${B}__depth-select`}
            value={depth === null ? "all" : String(depth)}
            onChange={(e) => setDepth(e.target.value === "all" ? null : Number(e.target.value))}
          >
            <option value="all">{T.allLevels}</option>
            <option value="0">{T.thisFolder}</option>
            {Array.from({ length: m }, (_, i) => i + 1).map((k) => (
              <option key={k} value={String(k)}>
                {T.levels(k)}
              </option>
            ))}
          </select>
        </label>
      )}
      <label className={`${B}__option`}>
        <input type="checkbox" checked={classify} disabled={n === 0} onChange={(e) => setClassify(e.target.checked)} />
        <span>
          {T.classify}
          <span className={`${B}__muted`}>{T.metadataOnly}</span>
          <span className={`${B}__option-help`}>{T.classifyHelp}</span>
        </span>
      </label>
      <div className={`${B}__actions`}>
        <button type="button" className={`${B}__ghost`} onClick={closeFolderImport}>
          {T.cancel}
        </button>
        <button type="button" className={`${B}__primary`} disabled={n === 0} onClick={() => void runFolderImport(classify, depth)}>
          {T.importN(n)}
        </button>
      </div>
    </>
  );
}

export function FolderImportDialog() {
  const state = useStore(folderImportState);
  useEscape(state.kind === "confirming" || state.kind === "error", closeFolderImport);
  if (state.kind === "idle") return null;
  return (
    <div className={`${B}-overlay`} role="dialog" aria-modal="true">
      <div className={B}>
        {state.kind === "scanning" && <ScanningBody block={B} title={T.scanningTitle} help={T.scanningHelp} />}
        {state.kind === "confirming" && <Confirming files={state.files} unreadable={state.unreadable} />}
        {state.kind === "error" && (
          <ErrorBody block={B} title={T.failedTitle} message={state.message} close={T.close} onClose={closeFolderImport} />
        )}
      </div>
    </div>
  );
}
