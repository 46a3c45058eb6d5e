import { memoExport, memoImport } from "../../app/ports";
import { usePort } from "../../core/port";
import { SetButton, SetCard, SetField } from "../../kit";
import { TRANSFER_TEXTS as T } from "./texts";

/** Whether the Workspace section has a card of export and imports to show. */
export function transfersOffered(): boolean {
  return memoExport.filled() || memoImport.filled();
}

/** The Workspace section's card of export and imports, each a text and a button; each shows
 *  only where its feature is in the build. */
export function TransfersCard() {
  const imports = usePort(memoImport);
  const exporter = usePort(memoExport);
  return (
    <SetCard testId="workspace-transfers">
      {memoExport.filled() && (
        <SetField label={T.exportLabel} hint={T.exportHint}>
          <div>
            <SetButton variant="secondary" icon="download" onClick={() => exporter.exportAllMemos()}>
              {T.exportButton}
            </SetButton>
          </div>
        </SetField>
      )}
      {memoImport.filled() && (
        <>
          <SetField label={T.folderLabel} hint={T.folderHint}>
            <div>
              <SetButton variant="secondary" icon="plus" onClick={() => void imports.startFolderImport()}>
                {T.folderButton}
              </SetButton>
            </div>
          </SetField>
          <SetField label={T.vaultLabel} hint={T.vaultHint}>
            <div>
              <SetButton variant="secondary" icon="plus" onClick={() => void imports.startVaultImport()}>
                {T.vaultButton}
              </SetButton>
            </div>
          </SetField>
        </>
      )}
    </SetCard>
  );
}
