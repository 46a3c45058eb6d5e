import { memoExport, memoImport } from "../app/ports";
import { usePort } from "../app/port";
import { SetButton, SetCard, SetField, SetSection } from "../kit";
import { eyebrowOf, sectionElementId } from "../settings/sections";
import { TRANSFER_TEXTS as T } from "./texts";

/** The Workspace section's card of export and imports, each a text and a button. */
export function TransfersCard() {
  const imports = usePort(memoImport);
  const exporter = usePort(memoExport);
  return (
    <SetCard testId="workspace-transfers">
      <SetField label={T.exportLabel} hint={T.exportHint}>
        <SetButton variant="secondary" icon="download" onClick={() => exporter.exportAllMemos()}>
          {T.exportButton}
        </SetButton>
      </SetField>
      <SetField label={T.folderLabel} hint={T.folderHint}>
        <SetButton variant="secondary" icon="plus" onClick={() => void imports.startFolderImport()}>
          {T.folderButton}
        </SetButton>
      </SetField>
      <SetField label={T.vaultLabel} hint={T.vaultHint}>
        <SetButton variant="secondary" icon="plus" onClick={() => void imports.startVaultImport()}>
          {T.vaultButton}
        </SetButton>
      </SetField>
    </SetCard>
  );
}

/** The Workspace section while the workspace switcher is not part of the build: its card of
 *  export and imports only. */
export function TransfersOnlySection() {
  return (
    <SetSection id={sectionElementId("database")} eyebrow={eyebrowOf("database")} title={T.sectionTitle}>
      <TransfersCard />
    </SetSection>
  );
}
