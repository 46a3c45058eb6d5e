// The Settings page's Setup section: it reopens the setup steps as a dialog.

import { setupModalOpen } from "../app/setupModal";
import { eyebrowOf, sectionElementId } from "../app/sections";
import { SetButton, SetSection } from "../kit";
import { SETUP_TEXTS as T } from "./texts";

export function SetupSection() {
  return (
    <SetSection id={sectionElementId("setup")} eyebrow={eyebrowOf("setup")} title={T.sectionTitle} description={T.sectionDescription}>
      <div>
        <SetButton variant="secondary" icon="sparkle" onClick={() => setupModalOpen.set(true)}>
          {T.reopenSetup}
        </SetButton>
      </div>
    </SetSection>
  );
}
