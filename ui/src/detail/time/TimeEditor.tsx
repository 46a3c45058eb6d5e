import { useState } from "react";
import { CorvelCalendar } from "../../kit/CorvelCalendar";
import { TIME } from "../texts";
import {
  SIMPLE_KINDS,
  committedTime,
  customRuleInvalid,
  editorSummary,
  initialEditorState,
  keepTimeOfDay,
  normalizeInterval,
  unitName,
  type RepeatKind,
  type StoredTime,
  type TimeEditorState,
  type TimeMode,
} from "./timeModel";

export interface TimeEditorProps {
  stored: StoredTime;
  onCommit: (time: StoredTime) => void;
}

const KIND_ORDER: readonly RepeatKind[] = ["none", ...SIMPLE_KINDS, "custom"];

/** The editor inside the "Time" popover. */
export function TimeEditor({ stored, onCommit }: TimeEditorProps) {
  const [state, setState] = useState<TimeEditorState>(() => initialEditorState(stored));
  const [intervalText, setIntervalText] = useState(() => String(state.interval));
  const update = (patch: Partial<TimeEditorState>) => setState((s) => ({ ...s, ...patch }));

  const setMode = (mode: TimeMode) => update(mode === "single" ? { mode, end: null } : { mode });
  const invalidRule = customRuleInvalid(state);
  const kind = state.kind;

  return (
    <div className="time-editor" data-testid="time-editor">
      <div className="time-editor__modes" role="group" aria-label={TIME.dateKind}>
        {(["single", "range"] as const).map((mode) => (
          <button
            key={mode}
            type="button"
            className={`time-editor__mode${state.mode === mode ? " time-editor__mode--active" : ""}`}
            aria-pressed={state.mode === mode}
            onClick={() => setMode(mode)}
          >
            {mode === "single" ? TIME.single : TIME.range}
          </button>
        ))}
      </div>

      <div className={`time-editor__summary${state.start ? "" : " time-editor__summary--empty"}`} data-testid="time-summary">
        {editorSummary(state)}
      </div>

      {state.mode === "single" ? (
        <CorvelCalendar
          mode="single"
          selected={state.start}
          onSelect={(date) => update({ start: keepTimeOfDay(date, state.start) })}
        />
      ) : (
        <CorvelCalendar
          mode="range"
          selected={{ from: state.start, to: state.end }}
          onSelect={(range) =>
            update({ start: keepTimeOfDay(range.from, state.start), end: keepTimeOfDay(range.to, state.end) })
          }
        />
      )}

      <label className="time-editor__field">
        <span className="time-editor__label">{TIME.repeats}</span>
        <select
          className="time-editor__select"
          value={kind}
          disabled={!state.start}
          onChange={(e) => update({ kind: e.target.value as RepeatKind })}
        >
          {KIND_ORDER.map((k) => (
            <option key={k} value={k}>
              {TIME.kinds[k]}
            </option>
          ))}
        </select>
      </label>

      {kind !== "none" && kind !== "custom" && (
        <div className="time-editor__every">
          <span className="time-editor__label">{TIME.every}</span>
          <input
            className="time-editor__interval"
            type="number"
            min={1}
            step={1}
            aria-label={TIME.every}
            value={intervalText}
            disabled={!state.start}
            onChange={(e) => {
              setIntervalText(e.target.value);
              update({ interval: normalizeInterval(e.target.value) });
            }}
            onBlur={() => setIntervalText(String(state.interval))}
          />
          <span className="time-editor__unit">{unitName(kind, state.interval)}</span>
        </div>
      )}

      {kind === "custom" && (
        <label className="time-editor__field time-editor__field--rule">
          <span className="time-editor__label">{TIME.rrule}</span>
          <textarea
            className={`time-editor__rule${invalidRule ? " time-editor__rule--invalid" : ""}`}
            rows={2}
            spellCheck={false}
            placeholder={TIME.rrulePlaceholder}
            value={state.customRule}
            disabled={!state.start}
            onChange={(e) => update({ customRule: e.target.value })}
          />
          {invalidRule && (
            <span className="time-editor__error" role="alert">
              {TIME.rruleInvalid}
            </span>
          )}
        </label>
      )}

      <div className="time-editor__buttons">
        {stored.date && (
          <button
            type="button"
            className="time-editor__button"
            onClick={() => onCommit({ date: null, dateEnd: null, recurrenceRule: null })}
          >
            {TIME.clear}
          </button>
        )}
        <button
          type="button"
          className="time-editor__button time-editor__button--primary"
          disabled={invalidRule}
          onClick={() => onCommit(committedTime(state))}
        >
          {TIME.save}
        </button>
      </div>
    </div>
  );
}
