// The two recorders of the Shortcuts section: a key combination (global capture, command bar)
// and a single key (list navigation). While one records, every key press in the window comes
// to it first and goes nowhere else.

import { Fragment, useState } from "react";
import { useKeyRecorder } from "../app/keys";
import { failureMessage } from "../ipc";
import { SetButton, SetKbd } from "../kit";
import { acceleratorOf, displayTokens } from "../kit/accelerator";
import { SETTINGS_TEXTS as T } from "./texts";

export interface CombinationRecorderProps {
  /** The accelerator shown; null for none, undefined while it is read. */
  value: string | null | undefined;
  /** Runs with the recorded accelerator; a failure's message shows below the card. */
  onRecord: (accelerator: string) => Promise<void>;
  secondary?: { label: string; onClick: () => Promise<void> } | null;
  testId?: string;
}

export function CombinationRecorder({ value, onRecord, secondary, testId }: CombinationRecorderProps) {
  const [recording, setRecording] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const onKey = (e: KeyboardEvent) => {
    if (e.key === "Escape") {
      setRecording(false);
      return;
    }
    const accelerator = acceleratorOf(e);
    if (accelerator === null) return;
    setRecording(false);
    setError(null);
    onRecord(accelerator).catch((err: unknown) => setError(failureMessage(err, T.registerFailed)));
  };
  useKeyRecorder(recording, onKey);

  let shown;
  if (recording) shown = <span className="shortcut-settings__placeholder">{T.pressKeys}</span>;
  else if (value === undefined) shown = <span className="shortcut-settings__placeholder">{T.loading}</span>;
  else if (value === null) shown = <span className="shortcut-settings__placeholder">{T.noShortcut}</span>;
  else
    shown = displayTokens(value).map((token, i) => (
      <Fragment key={i}>
        {i > 0 && <span className="shortcut-settings__plus">+</span>}
        <SetKbd>{token}</SetKbd>
      </Fragment>
    ));

  return (
    <div className="shortcut-settings" data-testid={testId}>
      <div className="shortcut-settings__card">
        <div className="shortcut-settings__field">
          <span className="shortcut-settings__label">{T.combination}</span>
          <div
            className={`shortcut-settings__keys${recording ? " shortcut-settings__keys--recording" : ""}`}
            data-testid={testId && `${testId}-keys`}
            aria-live="polite"
          >
            {shown}
          </div>
        </div>
        <div className="shortcut-settings__actions">
          <SetButton variant="primary" icon="pen" disabled={recording} onClick={() => setRecording(true)}>
            {T.recordNew}
          </SetButton>
          {secondary && (
            <SetButton
              onClick={() => {
                setError(null);
                secondary.onClick().catch((err: unknown) => setError(failureMessage(err, T.failed)));
              }}
            >
              {secondary.label}
            </SetButton>
          )}
        </div>
      </div>
      {error !== null && (
        <p className="shortcut-settings__error" role="alert" data-testid={testId && `${testId}-error`}>
          {error}
        </p>
      )}
    </div>
  );
}

export interface KeyRecorderProps {
  label: string;
  value: string;
  onRecord: (key: string) => Promise<void>;
  testId?: string;
}

/** A single printable key other than the blank, kept in lower case. */
export function recordableKey(key: string): string | null {
  if ([...key].length !== 1 || key === " ") return null;
  return key.toLowerCase();
}

export function KeyRecorder({ label, value, onRecord, testId }: KeyRecorderProps) {
  const [recording, setRecording] = useState(false);
  const onKey = (e: KeyboardEvent) => {
    if (e.key === "Escape") {
      setRecording(false);
      return;
    }
    const key = recordableKey(e.key);
    if (key === null) return;
    setRecording(false);
    onRecord(key).catch(() => {});
  };
  useKeyRecorder(recording, onKey);
  return (
    <label className="key-recorder">
      <span className="key-recorder__label">{label}</span>
      <button
        type="button"
        className={`key-recorder__button${recording ? " key-recorder__button--recording" : ""}`}
        title={T.keyRecorderTitle}
        data-testid={testId}
        onClick={() => setRecording(true)}
      >
        {recording ? <span className="shortcut-settings__placeholder">{T.pressAKey}</span> : <SetKbd>{value.toUpperCase()}</SetKbd>}
      </button>
    </label>
  );
}
