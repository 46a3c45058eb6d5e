// The "Vault" section of the settings: set up, lock, unlock, change the password, auto-lock
// minutes, and the reset for a lost password.

import { Icon, StatusBadge, settingsBadgeTone, useStore, useBusyAction } from "../kit";
import { SetButton, SetField, SetNumber, SetSection } from "../kit/SettingsKit";
import { sectionElementId } from "../app/sections";
import { dialogErrorText } from "./VaultDialogs";
import { SECTION } from "./texts";
import { lock, requestVaultModal, setAutoLockMinutes, vaultState } from "./vaultService";
import "./vault.css";

export function VaultSettings() {
  const { hasVault, isUnlocked, autoLockMinutes } = useStore(vaultState);
  const { busy, error, setError, run } = useBusyAction();

  const badge = !hasVault
    ? { color: "orange" as const, text: SECTION.notSetUp }
    : isUnlocked
      ? { color: "green" as const, text: SECTION.unlocked }
      : { color: "orange" as const, text: SECTION.locked };

  const lockNow = () => run(lock, dialogErrorText);
  const saveMinutes = (n: number) => {
    if (n === autoLockMinutes) return;
    setAutoLockMinutes(n).catch((failure) => setError(dialogErrorText(failure)));
  };

  return (
    <SetSection
      id={sectionElementId("vault")}
      className="vault-settings"
      eyebrow={SECTION.eyebrow}
      title={SECTION.title}
      description={SECTION.description}
      aside={
        <StatusBadge tone={settingsBadgeTone(badge.color)} testId="vault-settings-status">
          {badge.text}
        </StatusBadge>
      }
    >
      <div className="vault-settings__grid">
        <div className="vault-settings__controls">
          <SetField label={SECTION.vaultField}>
            <div className="vault-settings__buttons">
              {!hasVault && (
                <SetButton variant="primary" icon="lock" onClick={() => void requestVaultModal("setup")}>
                  {SECTION.setUp}
                </SetButton>
              )}
              {hasVault && isUnlocked && (
                <SetButton variant="secondary" icon="lock" disabled={busy} onClick={() => void lockNow()}>
                  {SECTION.lockNow}
                </SetButton>
              )}
              {hasVault && !isUnlocked && (
                <SetButton variant="primary" icon="lock" disabled={busy} onClick={() => void requestVaultModal("unlock")}>
                  {SECTION.unlock}
                </SetButton>
              )}
              {hasVault && (
                <SetButton variant="secondary" disabled={busy} onClick={() => void requestVaultModal("changePassword")}>
                  {SECTION.changePassword}
                </SetButton>
              )}
            </div>
          </SetField>
          <SetField label={SECTION.autoLockField} hint={SECTION.autoLockHint}>
            <div className="vault-settings__autolock">
              <SetNumber
                value={autoLockMinutes}
                min={1}
                max={1440}
                label={SECTION.autoLockLabel}
                disabled={busy}
                testId="vault-autolock-minutes"
                onChange={saveMinutes}
              />
              <span className="vault-settings__autolock-suffix">{SECTION.autoLockSuffix}</span>
            </div>
          </SetField>
          {error !== null && (
            <p className="vault-settings__error" role="alert">
              {error}
            </p>
          )}
        </div>
        <div className="vault-settings__callout">
          <div className="vault-settings__callout-title">
            <Icon name="alert" size={14} className="vault-settings__callout-icon" />
            {SECTION.calloutTitle}
          </div>
          <p className="vault-settings__callout-body">{SECTION.calloutBody}</p>
          {hasVault && (
            <div className="vault-settings__reset">
              <p className="vault-settings__reset-body">{SECTION.resetBody}</p>
              <button
                type="button"
                className="vault-settings__reset-button"
                disabled={busy}
                data-testid="vault-reset-trigger"
                onClick={() => void requestVaultModal("reset")}
              >
                <Icon name="trash" size={12} />
                {SECTION.resetButton}
              </button>
            </div>
          )}
        </div>
      </div>
    </SetSection>
  );
}
