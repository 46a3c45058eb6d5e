// The four vault dialogs, one at a time, for the pending dialog request.

import { useEffect, useRef, useState, type FormEvent, type ReactNode } from "react";
import { KeyCover, useKeyLayer } from "../app/keys";
import { VaultException } from "../core/errors";
import { errorText } from "../ipc";
import { useStore } from "../core/store";
import { DIALOGS, VAULT_ERRORS } from "./texts";
import {
  changeVaultPassword,
  closeVaultModal,
  countHiddenMemos,
  requestVaultModal,
  resetVault,
  setUpVault,
  unlockVault,
  vaultModalRequest,
} from "./vaultService";
import "./vault.css";
import { useLiveEffect, useBusyAction } from "../kit";

const MIN_PASSWORD = 6;

export function dialogErrorText(error: unknown): string {
  if (error instanceof VaultException && error.kind === "wrongPassword") return VAULT_ERRORS.wrongPassword;
  return errorText(error);
}

/** The trimmed, lower-cased confirmation must read "delete". */
export function resetConfirmed(text: string): boolean {
  return text.trim().toLowerCase() === "delete";
}

interface FormProps {
  title: string;
  help?: ReactNode;
  submitLabel: string;
  busyLabel: string;
  canSubmit: boolean;
  danger?: boolean;
  submitTestId?: string;
  onSubmit: () => Promise<void>;
  children: ReactNode;
}

function VaultForm({ title, help, submitLabel, busyLabel, canSubmit, danger, submitTestId, onSubmit, children }: FormProps) {
  const { busy, error, run } = useBusyAction();
  const form = useRef<HTMLFormElement>(null);
  useEffect(() => {
    form.current?.querySelector<HTMLInputElement>("input")?.focus();
  }, []);
  useKeyLayer("overlay", true, (e) => {
    if (e.key !== "Escape") return false;
    if (!busy) closeVaultModal(false);
    return true;
  });
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy || !canSubmit) return;
    await run(onSubmit, dialogErrorText);
  };
  return (
    <form ref={form} className="vault-modal__form" onSubmit={submit} noValidate>
      <h2 className="vault-modal__title" id="vault-modal-title">
        {title}
      </h2>
      {help !== undefined && <p className="vault-modal__help">{help}</p>}
      {children}
      {error !== null && (
        <p className="vault-modal__error" role="alert">
          {error}
        </p>
      )}
      <div className="vault-modal__actions">
        <button type="button" className="vault-modal__secondary" disabled={busy} onClick={() => closeVaultModal(false)}>
          {DIALOGS.cancel}
        </button>
        <button
          type="submit"
          className={danger ? "vault-modal__danger" : "vault-modal__primary"}
          disabled={busy || !canSubmit}
          data-testid={submitTestId}
        >
          {busy ? busyLabel : submitLabel}
        </button>
      </div>
    </form>
  );
}

function Field({ label, hint, children }: { label: ReactNode; hint?: string | null; children: ReactNode }) {
  return (
    <div className="vault-modal__field">
      <label className="vault-modal__field">
        <span className="vault-modal__label">{label}</span>
        {children}
      </label>
      {hint && <span className="vault-modal__hint">{hint}</span>}
    </div>
  );
}

function Password({ value, onChange, autoComplete }: { value: string; onChange: (v: string) => void; autoComplete: string }) {
  return (
    <input
      className="vault-modal__input"
      type="password"
      value={value}
      autoComplete={autoComplete}
      onChange={(e) => onChange(e.currentTarget.value)}
    />
  );
}

function SetupDialog() {
  const t = DIALOGS.setup;
  const [password, setPassword] = useState("");
  const [confirm, setConfirm] = useState("");
  const short = password.length > 0 && password.length < MIN_PASSWORD;
  const mismatch = confirm.length > 0 && confirm !== password;
  return (
    <VaultForm
      title={t.title}
      help={t.help}
      submitLabel={t.submit}
      busyLabel={t.busy}
      canSubmit={password.length >= MIN_PASSWORD && password === confirm}
      onSubmit={async () => {
        await setUpVault(password);
        closeVaultModal(true);
      }}
    >
      <Field label={t.password} hint={short ? t.tooShort : null}>
        <Password value={password} onChange={setPassword} autoComplete="new-password" />
      </Field>
      <Field label={t.confirm} hint={mismatch ? t.mismatch : null}>
        <Password value={confirm} onChange={setConfirm} autoComplete="new-password" />
      </Field>
    </VaultForm>
  );
}

function UnlockDialog() {
  const t = DIALOGS.unlock;
  const [password, setPassword] = useState("");
  return (
    <VaultForm
      title={t.title}
      help={t.help}
      submitLabel={t.submit}
      busyLabel={t.busy}
      canSubmit={password.length > 0}
      onSubmit={async () => {
        await unlockVault(password);
        closeVaultModal(true);
      }}
    >
      <Field label={t.password}>
        <Password value={password} onChange={setPassword} autoComplete="current-password" />
      </Field>
    </VaultForm>
  );
}

function ChangePasswordDialog() {
  const t = DIALOGS.change;
  const [current, setCurrent] = useState("");
  const [next, setNext] = useState("");
  const [confirm, setConfirm] = useState("");
  const short = next.length > 0 && next.length < MIN_PASSWORD;
  const mismatch = confirm.length > 0 && confirm !== next;
  return (
    <VaultForm
      title={t.title}
      submitLabel={t.submit}
      busyLabel={t.busy}
      canSubmit={current.length > 0 && next.length >= MIN_PASSWORD && next === confirm}
      onSubmit={async () => {
        await changeVaultPassword(current, next);
        closeVaultModal(true);
      }}
    >
      <Field label={t.current}>
        <Password value={current} onChange={setCurrent} autoComplete="current-password" />
      </Field>
      <Field label={t.next} hint={short ? t.tooShort : null}>
        <Password value={next} onChange={setNext} autoComplete="new-password" />
      </Field>
      <Field label={t.confirm} hint={mismatch ? t.mismatch : null}>
        <Password value={confirm} onChange={setConfirm} autoComplete="new-password" />
      </Field>
    </VaultForm>
  );
}

function ResetDialog() {
  const t = DIALOGS.reset;
  const [text, setText] = useState("");
  const [count, setCount] = useState<number | null>(null);
  useLiveEffect((live) => {
    countHiddenMemos().then(
      (n) => live() && setCount(n),
      () => undefined,
    );
  }, []);
  const amount = count === null ? t.countLoading : count === 1 ? t.countOne : t.countMany(count);
  return (
    <VaultForm
      title={t.title}
      help={
        <>
          {t.helpBefore} <strong>{amount}</strong> {t.helpAfter}
        </>
      }
      submitLabel={t.submit}
      busyLabel={t.busy}
      danger
      submitTestId="vault-reset-submit"
      canSubmit={resetConfirmed(text)}
      onSubmit={async () => {
        await resetVault();
        // The set-up request replaces this one, which answers false.
        void requestVaultModal("setup");
      }}
    >
      <Field
        label={
          <>
            {t.labelBefore}
            <strong>{t.labelBold}</strong>
            {t.labelAfter}
          </>
        }
      >
        <input
          className="vault-modal__input"
          type="text"
          value={text}
          autoComplete="off"
          autoCapitalize="off"
          autoCorrect="off"
          spellCheck={false}
          data-testid="vault-reset-confirm-input"
          onChange={(e) => setText(e.currentTarget.value)}
        />
      </Field>
    </VaultForm>
  );
}

const DIALOG_OF = {
  setup: SetupDialog,
  unlock: UnlockDialog,
  changePassword: ChangePasswordDialog,
  reset: ResetDialog,
} as const;

/** The overlay with the dialog of the pending request, if any. */
export function VaultDialogs() {
  const request = useStore(vaultModalRequest);
  if (!request) return null;
  const Dialog = DIALOG_OF[request.kind];
  return (
    <KeyCover>
      <div className="vault-modal-overlay" role="dialog" aria-modal="true" aria-labelledby="vault-modal-title" data-testid="vault-modal">
        <div className="vault-modal">
          {/* A new request mounts a fresh dialog: its fields and busy flag start over. */}
          <Dialog key={request.id} />
        </div>
      </div>
    </KeyCover>
  );
}
