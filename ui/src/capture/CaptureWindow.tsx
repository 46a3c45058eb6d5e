// The floating capture panel: shows what the host read from the application in front, takes
// optional guidelines and a memo limit, and hands the capture to the main window's queue.
// The page lives as long as the application; the panel is only shown and hidden, so its
// state (kept guidelines, the memo limit) carries from one capture to the next.

import { Component, useCallback, useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type ErrorInfo, type ReactNode } from "react";
import { useKeyLayer } from "../app/keys";
import { capturePanelReady } from "../host/shell";
import { hideWindow, setWindowSize, startDragging } from "../host/windows";
import { emit, failureMessage, listen, windowLabel } from "../ipc";
import { Icon, useLiveEffect } from "../kit";
import { ContextCard } from "./ContextCard";
import { isUsable, type CapturedContext, type ClassificationRequest } from "../services/capturedContext";
import { present } from "../kit/captured/presentation";
import { memoLimitText, TEXTS } from "./texts";
import "./capture.css";

export const PANEL_WIDTH = 680;
export const MIN_HEIGHT = 60;
export const MAX_HEIGHT = 600;
export const MAX_MEMO_LIMIT = 9;

export function lowerLimit(limit: number | null): number | null {
  return limit === null || limit <= 1 ? null : limit - 1;
}
export function raiseLimit(limit: number | null): number | null {
  return limit === null ? 1 : Math.min(MAX_MEMO_LIMIT, limit + 1);
}

/** The panel's height for content of this scroll height. */
export function panelHeight(scrollHeight: number): number {
  return Math.min(MAX_HEIGHT, Math.max(MIN_HEIGHT, Math.ceil(scrollHeight)));
}

export function CaptureWindow() {
  const label = windowLabel();
  const [context, setContext] = useState<CapturedContext | null>(null);
  const [grabbing, setGrabbing] = useState(false);
  const [guidelines, setGuidelines] = useState("");
  const [guidelinesShown, setGuidelinesShown] = useState(false);
  const [keepGuidelines, setKeepGuidelines] = useState(false);
  const [memoLimit, setMemoLimit] = useState<number | null>(null);
  const [enqueueError, setEnqueueError] = useState<string | null>(null);
  const [sending, setSending] = useState(false);
  const shellRef = useRef<HTMLDivElement>(null);
  const actionRef = useRef<HTMLButtonElement>(null);
  const lastHeight = useRef<number | null>(null);

  useLiveEffect((live) => {
    const start = () => {
      setContext(null);
      setGrabbing(true);
      setEnqueueError(null);
    };
    const show = (payload: CapturedContext) => {
      setContext(payload);
      setGrabbing(false);
      setEnqueueError(null);
    };
    // An event heard from now on is newer than or the same as what the answer below tells.
    let heard = false;
    const stops = [
      listen("capture://start", () => {
        heard = true;
        start();
      }),
      listen<CapturedContext>("capture://context", (payload) => {
        heard = true;
        show(payload);
      }),
    ];
    // A capture may have brought the panel up before its page was listening.
    capturePanelReady<CapturedContext>()
      .then((shown) => {
        if (!live() || heard || !shown) return;
        if (shown.context) show(shown.context);
        else start();
      })
      .catch(() => {});
    return () => {
      stops.forEach((stop) => stop());
    };
  }, []);

  // The panel grows and shrinks with its content; what is taller than the highest panel is cut.
  useLayoutEffect(() => {
    const shell = shellRef.current;
    if (!shell) return;
    const fit = () => {
      const height = panelHeight(shell.scrollHeight);
      if (height === lastHeight.current) return;
      lastHeight.current = height;
      setWindowSize(label, PANEL_WIDTH, height).catch(() => {
        lastHeight.current = null;
      });
    };
    fit();
    const observer = new ResizeObserver(fit);
    observer.observe(shell);
    return () => observer.disconnect();
  }, [label]);

  // Return queues the capture: the action button holds the focus whenever the panel comes up.
  useEffect(() => {
    const focusAction = () => actionRef.current?.focus();
    window.addEventListener("focus", focusAction);
    return () => window.removeEventListener("focus", focusAction);
  }, []);
  useEffect(() => {
    if (isUsable(context)) actionRef.current?.focus();
  }, [context]);

  const reset = useCallback(() => {
    if (!keepGuidelines) {
      setGuidelines("");
      setGuidelinesShown(false);
    }
    setContext(null);
    setGrabbing(false);
    setEnqueueError(null);
  }, [keepGuidelines]);

  const dismiss = useCallback(() => {
    reset();
    hideWindow(label).catch(() => {});
  }, [reset, label]);

  useKeyLayer("view", true, (e) => {
    if (e.key !== "Escape") return false;
    dismiss();
    return true;
  });

  const submit = async () => {
    if (!isUsable(context) || sending) return;
    const request: ClassificationRequest = { context, guidelines, memoLimit };
    setSending(true);
    try {
      await emit("classification://enqueue", request);
    } catch (error) {
      // The capture stays on screen so nothing is lost; the line says why it was not queued.
      console.error(TEXTS.enqueueLog, failureMessage(error, "unknown error"));
      setEnqueueError(TEXTS.enqueueFailed(failureMessage(error, "unknown error")));
      return;
    } finally {
      setSending(false);
    }
    dismiss();
  };

  const presentation = present(context);
  const boxStyle = { "--cap-accent": presentation.accent, "--cap-hue": presentation.hue } as CSSProperties;
  return (
    <div className="capture-shell" ref={shellRef} data-testid="capture-interface">
      <CaptureBoundary>
        <div className="capture-box" style={boxStyle}>
          <div className="capture-box__sheen" aria-hidden="true" />
          <div className="capture-box__glow" aria-hidden="true" />
          <div
            className="capture-box__drag"
            role="button"
            aria-label={TEXTS.dragLabel}
            onPointerDown={(e) => {
              if (e.button === 0) startDragging(label).catch(() => {});
            }}
          >
            <svg width={16} height={8} viewBox="0 0 16 8" aria-hidden="true">
              {[2, 8, 14].flatMap((x) => [1.5, 6.5].map((y) => <circle key={`${x}-${y}`} cx={x} cy={y} r={1.2} fill="currentColor" />))}
            </svg>
          </div>
          {(grabbing || context !== null) && (
            <div className="capture-box__body">
              <ContextCard presentation={presentation} />
            </div>
          )}
          {enqueueError !== null && (
            <div className="capture-box__failure" role="alert" data-testid="capture-enqueue-error">
              <Icon name="alert" size={13} />
              <span>{enqueueError}</span>
            </div>
          )}
          {guidelinesShown && (
            <GuidelinesSection
              value={guidelines}
              onChange={setGuidelines}
              keep={keepGuidelines}
              onKeepChange={setKeepGuidelines}
            />
          )}
          <div className="capture-box__footer">
            <kbd className="capture-box__esc">{TEXTS.escHint}</kbd>
            <button
              type="button"
              className="capture-box__guidelines-pill"
              aria-pressed={guidelinesShown}
              onClick={() => setGuidelinesShown((shown) => !shown)}
            >
              <Icon name="plus" size={12} />
              {TEXTS.addGuidelines}
            </button>
            <div className="capture-box__limit" role="group" aria-label={TEXTS.memoLimit}>
              <StepButton label={TEXTS.lowerLimit} testId="capture-memo-limit-down" disabled={memoLimit === null} onStep={() => setMemoLimit(lowerLimit)}>
                −
              </StepButton>
              <span className="capture-box__limit-value" data-testid="capture-memo-limit-value">
                {memoLimitText(memoLimit)}
              </span>
              <StepButton label={TEXTS.raiseLimit} testId="capture-memo-limit-up" disabled={memoLimit === MAX_MEMO_LIMIT} onStep={() => setMemoLimit(raiseLimit)}>
                +
              </StepButton>
            </div>
            <span className="capture-box__spacer" />
            <button
              type="button"
              ref={actionRef}
              className="capture-box__action"
              data-testid="capture-classify"
              disabled={!isUsable(context) || sending}
              onClick={() => void submit()}
            >
              {TEXTS.classify}
              <kbd className="capture-box__keycap">{TEXTS.returnKey}</kbd>
            </button>
          </div>
        </div>
      </CaptureBoundary>
    </div>
  );
}

function StepButton(props: { label: string; testId: string; disabled: boolean; onStep: () => void; children: ReactNode }) {
  return (
    <button type="button" className="capture-box__step" aria-label={props.label} data-testid={props.testId} disabled={props.disabled} onClick={props.onStep}>
      {props.children}
    </button>
  );
}

function GuidelinesSection(props: { value: string; onChange: (v: string) => void; keep: boolean; onKeepChange: (v: boolean) => void }) {
  const area = useRef<HTMLTextAreaElement>(null);
  useEffect(() => area.current?.focus(), []);
  return (
    <div className="capture-box__guidelines-section">
      <textarea
        ref={area}
        className="capture-box__guidelines"
        data-testid="capture-guidelines"
        rows={2}
        placeholder={TEXTS.guidelinesPlaceholder}
        autoComplete="off"
        autoCorrect="off"
        autoCapitalize="off"
        spellCheck={false}
        value={props.value}
        onChange={(e) => props.onChange(e.target.value)}
      />
      <label className="capture-box__keep">
        <input
          type="checkbox"
          className="capture-box__keep-guidelines"
          data-testid="capture-keep-guidelines"
          checked={props.keep}
          onChange={(e) => props.onKeepChange(e.target.checked)}
        />
        {TEXTS.keepGuidelines}
      </label>
    </div>
  );
}

/** A fault while drawing replaces the box until the page reloads; Escape still hides the panel. */
class CaptureBoundary extends Component<{ children: ReactNode }, { error: Error | null; stack: string | null }> {
  state = { error: null as Error | null, stack: null as string | null };

  static getDerivedStateFromError(error: Error) {
    return { error };
  }

  componentDidCatch(_error: Error, info: ErrorInfo) {
    this.setState({ stack: info.componentStack?.trim() || null });
  }

  render() {
    const { error, stack } = this.state;
    if (error === null) return this.props.children;
    return (
      <div className="capture-box capture-box--error" role="alert" data-testid="capture-crashed">
        <div className="capture-box__crash-header">
          <span>{TEXTS.crashed}</span>
          <kbd className="capture-box__esc">{TEXTS.escHint}</kbd>
        </div>
        <strong className="capture-box__crash-message">{error.message || String(error)}</strong>
        {stack !== null && <pre className="capture-box__crash-stack">{stack}</pre>}
      </div>
    );
  }
}
