// The Updates section of the Settings page: this version, its update state, and the buttons
// that check or install.

import { useState } from "react";
import { appVersion } from "../host/shell";
import { SetButton, SetCard, SetRow, SetSection, useLiveEffect } from "../kit";
import { useStore } from "../core/store";
import { eyebrowOf, sectionElementId } from "../app/sections";
import { checkForUpdate, installUpdate, retryUpdate, sectionStatusText, updateState } from "./updateState";

export function UpdatesSection() {
  const s = useStore(updateState);
  const [version, setVersion] = useState<string | null>(null);
  useLiveEffect((live) => {
    appVersion().then(
      (v) => live() && setVersion(v),
      () => undefined,
    );
  }, []);

  const busy = s.status === "downloading" || s.status === "installed";
  const offersInstall =
    s.availableVersion !== null && (s.status === "available" || s.status === "error" || busy);
  const action = offersInstall ? (
    <SetButton variant="primary" icon="download" disabled={busy} onClick={() => void (s.status === "error" ? retryUpdate() : installUpdate())}>
      {s.status === "error" ? "Try again" : `Update to ${s.availableVersion}`}
    </SetButton>
  ) : (
    <SetButton variant="secondary" disabled={s.status === "checking" || busy} onClick={() => void checkForUpdate()}>
      {s.status === "checking" ? "Checking…" : "Check for updates"}
    </SetButton>
  );

  return (
    <SetSection
      id={sectionElementId("updates")}
      eyebrow={eyebrowOf("updates")}
      title="Updates"
      description="Quenlow checks for a new version on launch and installs it with your go-ahead. You can also check here."
    >
      <SetCard testId="updates-card">
        <SetRow title="This version" hint={`${version ? `Quenlow ${version}` : "Quenlow"}${sectionStatusText(s)}`} trailing={action} />
      </SetCard>
      {s.status === "error" && s.availableVersion === null && (
        <div className="updates-section__alert" role="alert">
          <p>Couldn't check for updates. Check your internet connection and try again.</p>
          {s.error && (
            <p className="updates-section__detail" data-testid="updates-error-detail">
              {s.error}
            </p>
          )}
        </div>
      )}
    </SetSection>
  );
}
