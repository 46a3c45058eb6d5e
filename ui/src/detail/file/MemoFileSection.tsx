import { useState } from "react";
import { chooseOnePath, FileUnavailableException } from "../../host/files";
import { Icon, StatusBadge, useBusyAction, useLiveEffect } from "../../kit";
import {
  attachFile,
  checkFileReference,
  openReferencedFile,
  openReferencedFileWith,
  previewReferencedFile,
  revealReferencedFile,
  type FileReference,
} from "./fileReference.service";
import { FILE_TEXTS as T } from "./texts";
import "./file-section.css";

// On Linux applications are .desktop files, kept in the system's applications folder.
const APPLICATIONS_FOLDER = "/usr/share/applications";

type Status = "resolving" | "available" | "unavailable";

export interface MemoFileSectionProps {
  initial: FileReference | null;
  onCommit: (reference: FileReference | null) => void | Promise<void>;
}

function lastPart(path: string): string {
  return path.split("/").filter(Boolean).pop() ?? path;
}

/** The memo detail's "File" section: the referenced file, its state and what can be done with it. */
export function MemoFileSection({ initial, onCommit }: MemoFileSectionProps) {
  const [status, setStatus] = useState<Status>(initial ? "resolving" : "unavailable");
  const [shownPath, setShownPath] = useState<string | null>(initial?.path ?? null);
  const { busy, run: runBusy } = useBusyAction();

  useLiveEffect((live) => {
    if (!initial) {
      setStatus("unavailable");
      setShownPath(null);
      return;
    }
    setStatus("resolving");
    setShownPath(initial.path);
    void checkFileReference(initial).then((check) => {
      if (!live()) return;
      if (check.status === "unavailable") {
        setStatus("unavailable");
        return;
      }
      setStatus("available");
      setShownPath(check.path);
      if (check.refreshed && check.refreshed.bookmark !== initial.bookmark) void onCommit(check.refreshed);
    });
    // onCommit is a fresh function on every render of the detail; the check follows the reference.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [initial?.bookmark, initial?.path]);

  const attach = async () => {
    const path = await chooseOnePath({ title: T.chooseFile, directory: false }).catch(() => null);
    if (!path) return;
    // A file that cannot be referenced leaves the memo as it was.
    await runBusy(async () => onCommit(await attachFile(path)), () => null);
  };

  const run = async (action: (reference: FileReference) => Promise<void>) => {
    if (!initial) return;
    await runBusy(
      () => action(initial),
      (error) => {
        if (error instanceof FileUnavailableException) setStatus("unavailable");
        return null;
      },
    );
  };

  const openWith = async () => {
    const app = await chooseOnePath({
      title: T.chooseApp,
      directory: false,
      defaultPath: APPLICATIONS_FOLDER,
      filters: [{ name: T.applications, extensions: ["desktop"] }],
    }).catch(() => null);
    if (app) await run((reference) => openReferencedFileWith(reference, app));
  };

  const action = (label: string, onClick: () => void, extra: { testId?: string; danger?: boolean } = {}) => (
    <button
      type="button"
      className={`node-detail__file-action${extra.danger ? " node-detail__file-action--danger" : ""}`}
      disabled={busy}
      data-testid={extra.testId}
      onClick={onClick}
    >
      {label}
    </button>
  );

  return (
    <div className="node-detail__aside-section node-detail__aside-block" data-testid="detail-file-section">
      <div className="kit-eyebrow node-detail__aside-eyebrow node-detail__eyebrow">{T.eyebrow}</div>
      {initial ? (
        <div className="node-detail__file">
          <div className="node-detail__file-name" title={shownPath ?? initial.path}>
            <span>{lastPart(shownPath ?? initial.path)}</span>
            {status === "unavailable" && <StatusBadge tone="warn">{T.unavailable}</StatusBadge>}
          </div>
          <div className="node-detail__file-actions">
            {status === "available" && (
              <>
                {action(T.open, () => void run(openReferencedFile))}
                {action(T.preview, () => void run(previewReferencedFile), { testId: "detail-file-quicklook" })}
                {action(T.openWith, () => void openWith())}
                {action(T.reveal, () => void run(revealReferencedFile))}
              </>
            )}
            {status === "unavailable" && action(T.reattach, () => void attach())}
            {action(T.remove, () => void onCommit(null), { danger: true })}
          </div>
        </div>
      ) : (
        <button type="button" className="node-detail__aside-stub" disabled={busy} onClick={() => void attach()}>
          <Icon name="plus" size={12} />
          {T.attach}
        </button>
      )}
    </div>
  );
}
