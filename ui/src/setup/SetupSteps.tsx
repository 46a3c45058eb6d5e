// The setup steps: choose a workspace, connect an AI, set up capturing. Shown as a gate that
// fills the main window (no workspace yet, or onboarding not finished) and as a dialog that
// Settings reopens at any time.

import { useEffect, useRef, useState, type ReactNode } from "react";
import { databaseState, switchWorkspace } from "../db/database";
import {
  checkDbExistsAtPath,
  checkFolderEmpty,
  getDataSourceConfig,
  pickWorkspaceFolder,
  setOnboardingCompleted,
} from "../host/workspace";
import { testCaptureContext } from "../host/shell";
import { failureMessage } from "../ipc";
import { globalShortcutRecorder, setupAiProviders, type AiReadiness } from "../app/screens";
import { usePort } from "../core/port";
import { Icon, SetButton, StatusBadge, type IconName, useLiveEffect } from "../kit";
import { displayTokens } from "../kit/accelerator";
import { useStoredGlobalShortcut } from "../kit/globalShortcut";
import { showMainWindow } from "../kit/windowControl";
import { RESUME_STEP_KEY, STEPS, failedTestOutcome, stepDone, takeResumeStepIndex, type TestOutcome } from "./steps";
import { testCaptureVerdict } from "./captureTestVerdict";
import { SETUP_TEXTS as T } from "./texts";
import "./setup.css";

const TEST_COUNTDOWN_S = 3;

function sessionStore(): Storage | null {
  try {
    return window.sessionStorage;
  } catch {
    return null;
  }
}

export type SetupStepsProps =
  | { mode: "gate"; onFinish: () => void }
  | { mode: "modal"; onClose: () => void };

function Intro({ title, badge, children }: { title: string; badge: ReactNode; children: ReactNode }) {
  return (
    <div className="setup-step__intro">
      <div className="setup-step__heading">
        <h2 className="setup-step__title">{title}</h2>
        {badge}
      </div>
      <p className="setup-step__text">{children}</p>
    </div>
  );
}

function Tile({ icon, tone }: { icon: IconName; tone?: "good" }) {
  return (
    <div className={`setup-tile${tone ? ` setup-tile--${tone}` : ""}`}>
      <Icon name={icon} size={16} />
    </div>
  );
}

export function SetupSteps(props: SetupStepsProps) {
  const hasDatabase = databaseState().available;
  const [stepIndex, setStepIndex] = useState(() => takeResumeStepIndex(sessionStore(), hasDatabase));
  const [activePath, setActivePath] = useState<string | null>(null);
  const [aiReady, setAiReady] = useState<AiReadiness>({ classifier: false, embedder: false });
  const AiProvidersBody = usePort(setupAiProviders);
  const GlobalShortcutRecorder = usePort(globalShortcutRecorder);
  const [testOutcome, setTestOutcome] = useState<TestOutcome | null>(null);
  const [picked, setPicked] = useState<{ path: string; hasWorkspace: boolean; empty: boolean } | null>(null);
  const [switching, setSwitching] = useState(false);
  const [switchError, setSwitchError] = useState<string | null>(null);
  const [finishing, setFinishing] = useState(false);

  useLiveEffect((live) => {
    getDataSourceConfig().then(
      (c) => live() && setActivePath(c.activePath),
      () => {},
    );
  }, []);

  const facts = { activePath: hasDatabase ? activePath : null, hasDatabase, classifierReady: aiReady.classifier, testOutcome };
  const step = STEPS[stepIndex];
  const isLast = stepIndex === STEPS.length - 1;

  const chooseFolder = async () => {
    setSwitchError(null);
    const path = await pickWorkspaceFolder().catch(() => null);
    if (path === null) return;
    const hasWorkspace = await checkDbExistsAtPath(path).catch(() => false);
    const empty = hasWorkspace || (await checkFolderEmpty(path).catch(() => true));
    setPicked({ path, hasWorkspace, empty });
  };

  const switchToPicked = async () => {
    if (!picked) return;
    const storage = sessionStore();
    storage?.setItem(RESUME_STEP_KEY, "1");
    setSwitching(true);
    setSwitchError(null);
    try {
      await switchWorkspace(picked.path);
    } catch (error) {
      // Nothing was switched: the gate stays on this step with the command's message.
      storage?.removeItem(RESUME_STEP_KEY);
      setSwitching(false);
      setSwitchError(failureMessage(error, "Failed to switch the workspace"));
    }
  };

  const finish = async () => {
    if (props.mode !== "gate") return;
    setFinishing(true);
    await setOnboardingCompleted().catch(() => {});
    props.onFinish();
  };

  let body: ReactNode;
  if (step.key === "workspace") {
    const done = stepDone("workspace", facts);
    body = (
      <>
        <Intro
          title={step.title}
          badge={<StatusBadge tone={done ? "good" : "warn"}>{T.required}</StatusBadge>}
        >
          {T.workspaceIntro}
        </Intro>
        {hasDatabase && activePath ? (
          <div className="setup-card" data-testid="setup-workspace-active">
            <Tile icon="check" tone="good" />
            <div className="setup-card__text">
              <div className="setup-card__path">{activePath}</div>
              <div className="setup-card__hint">{T.storedHere}</div>
            </div>
            <StatusBadge tone="good">{T.workspaceBadge}</StatusBadge>
          </div>
        ) : !hasDatabase && picked ? (
          <div className="setup-card" data-testid="setup-workspace-picked">
            <Tile icon="file" />
            <div className="setup-card__text">
              <div className="setup-card__path">{picked.path}</div>
              <div className="setup-card__hint">{picked.hasWorkspace ? T.existingFound : picked.empty ? T.emptyFolder : T.besideFiles}</div>
            </div>
            <StatusBadge tone={picked.hasWorkspace ? "good" : "accent"}>
              {picked.hasWorkspace ? T.workspaceFound : T.newWorkspace}
            </StatusBadge>
            <SetButton icon="externalLink" disabled={switching} onClick={() => setPicked(null)}>
              {T.change}
            </SetButton>
          </div>
        ) : (
          <div className="setup-empty" data-testid="setup-workspace-empty">
            <Tile icon="file" />
            <p className="setup-empty__text">{T.noWorkspace}</p>
            <SetButton variant="primary" icon="externalLink" onClick={() => void chooseFolder()}>
              {T.chooseFolder}
            </SetButton>
          </div>
        )}
        {switchError !== null && (
          <p className="setup-error" role="alert" data-testid="setup-switch-error">
            {switchError}
          </p>
        )}
      </>
    );
  } else if (step.key === "ai") {
    body = (
      <>
        <Intro
          title={step.title}
          badge={<StatusBadge tone={stepDone("ai", facts) ? "good" : "neutral"}>{stepDone("ai", facts) ? T.done : T.optional}</StatusBadge>}
        >
          {T.aiIntro}
        </Intro>
        <AiProvidersBody onReadiness={setAiReady} />
      </>
    );
  } else {
    body = (
      <>
        <Intro
          title={step.title}
          badge={
            <StatusBadge tone={stepDone("capture", facts) ? "good" : "neutral"}>
              {stepDone("capture", facts) ? T.done : T.optional}
            </StatusBadge>
          }
        >
          {T.captureIntro}
        </Intro>
        <CaptureSketch />
        <GlobalShortcutRecorder />
        <TestCapturePanel outcome={testOutcome} onOutcome={setTestOutcome} />
      </>
    );
  }

  const back = stepIndex > 0 && (
    <SetButton variant="ghost" icon="chevron-left" onClick={() => setStepIndex(stepIndex - 1)}>
      {T.back}
    </SetButton>
  );
  let actions: ReactNode;
  if (!hasDatabase) {
    actions = (
      <SetButton variant="primary" icon="arrowRight" disabled={!picked || switching} onClick={() => void switchToPicked()} testId="setup-next">
        {switching ? T.settingUp : T.next}
      </SetButton>
    );
  } else if (props.mode === "modal") {
    actions = isLast ? (
      <SetButton variant="primary" icon="check" onClick={props.onClose} testId="setup-done">
        {T.done}
      </SetButton>
    ) : (
      <SetButton variant="primary" icon="arrowRight" onClick={() => setStepIndex(stepIndex + 1)} testId="setup-next">
        {T.next}
      </SetButton>
    );
  } else if (isLast) {
    actions = (
      <SetButton variant="primary" icon="check" disabled={finishing} onClick={() => void finish()} testId="setup-done">
        {finishing ? T.finishing : T.done}
      </SetButton>
    );
  } else {
    actions = (
      <>
        {step.key !== "workspace" && (
          <SetButton variant="ghost" disabled={finishing} onClick={() => void finish()}>
            {T.skip}
          </SetButton>
        )}
        <SetButton variant="primary" icon="arrowRight" onClick={() => setStepIndex(stepIndex + 1)} testId="setup-next">
          {T.next}
        </SetButton>
      </>
    );
  }

  return (
    <>
      <Stepper index={stepIndex} facts={facts} onStep={setStepIndex} />
      <div className="setup__step" data-testid={`setup-step-${step.key}`}>
        {body}
      </div>
      <footer className="setup__footer">
        <div>{back}</div>
        <div className="setup__actions">{actions}</div>
      </footer>
    </>
  );
}

function Stepper({ index, facts, onStep }: { index: number; facts: Parameters<typeof stepDone>[1]; onStep: (i: number) => void }) {
  return (
    <ol className="setup-stepper" data-testid="setup-stepper">
      {STEPS.map((s, i) => {
        const done = stepDone(s.key, facts);
        const active = i === index;
        const previousDone = i > 0 && stepDone(STEPS[i - 1].key, facts);
        return (
          <li key={s.key} className={`setup-stepper__cell${active ? " setup-stepper__cell--active" : ""}`}>
            {i > 0 && <span className={`setup-stepper__line${previousDone ? " setup-stepper__line--done" : ""}`} aria-hidden="true" />}
            <button
              type="button"
              className="setup-stepper__button"
              aria-current={active ? "step" : undefined}
              disabled={!facts.hasDatabase && i > 0}
              data-testid={`setup-stepper-${s.key}`}
              data-done={done ? "true" : "false"}
              onClick={() => onStep(i)}
            >
              <span
                className={`setup-stepper__node${done ? " setup-stepper__node--done" : active ? " setup-stepper__node--active" : ""}`}
              >
                {done ? <Icon name="check" size={12} strokeWidth={2.5} /> : i + 1}
              </span>
              <span className="setup-stepper__label">{s.title}</span>
            </button>
          </li>
        );
      })}
    </ol>
  );
}

/** A sketch of a page in a browser and of the capture panel over it. Decoration only. */
function CaptureSketch() {
  const shortcut = useStoredGlobalShortcut();
  return (
    <div className="setup-sketch" aria-hidden="true">
      <div className="setup-sketch__browser">
        <div className="setup-sketch__bar">
          <span className="setup-dot setup-dot--red" />
          <span className="setup-dot setup-dot--yellow" />
          <span className="setup-dot setup-dot--green" />
          <span className="setup-sketch__address">{T.sampleAddress}</span>
        </div>
        <div className="setup-sketch__page">
          <span className="setup-sketch__heading" />
          <span className="setup-sketch__line" />
          <span className="setup-sketch__line setup-sketch__line--short" />
          <span className="setup-sketch__line" />
        </div>
      </div>
      {shortcut && (
        <div className="setup-sketch__keys">
          {displayTokens(shortcut).map((t, i) => (
            <kbd key={i} className="set-kbd">
              {t}
            </kbd>
          ))}
        </div>
      )}
      <div className="setup-sketch__panel">
        <span className="setup-sketch__grip" />
        <div className="setup-sketch__source">
          <span className="setup-sketch__globe">
            <Icon name="globe" size={12} />
          </span>
          <span className="setup-sketch__site">{T.sampleSite}</span>
          <span className="setup-sketch__title">{T.sampleTitle}</span>
        </div>
        <div className="setup-sketch__footer">
          <span>esc</span>
          <span>
            {T.classifyInBackground} <kbd className="set-kbd">⏎</kbd>
          </span>
        </div>
      </div>
    </div>
  );
}

function TestCapturePanel({ outcome, onOutcome }: { outcome: TestOutcome | null; onOutcome: (o: TestOutcome | null) => void }) {
  const [count, setCount] = useState<number | null>(null);
  const [capturing, setCapturing] = useState(false);
  const [shown, setShown] = useState<TestOutcome | null>(outcome);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const resultRef = useRef<HTMLDivElement>(null);
  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);
  // The step scrolls: the verdict comes into view instead of landing below the fold.
  useEffect(() => {
    if (shown) resultRef.current?.scrollIntoView?.({ block: "nearest" });
  }, [shown]);

  const capture = async () => {
    setCapturing(true);
    let result: TestOutcome;
    try {
      result = testCaptureVerdict(await testCaptureContext());
    } catch (error) {
      result = failedTestOutcome(error);
    }
    setCapturing(false);
    setShown(result);
    onOutcome(result);
    void showMainWindow();
  };

  const tick = (n: number) => {
    setCount(n);
    if (n === 0) {
      setCount(null);
      void capture();
      return;
    }
    timer.current = setTimeout(() => tick(n - 1), 1000);
  };

  const busy = count !== null || capturing;
  const ok = shown?.status === "ok";
  return (
    <div className="setup-test" data-testid="setup-test">
      <div className="setup-test__head">
        <div>
          <div className="setup-test__title">{T.testTitle}</div>
          <div className="setup-test__text">{T.testText}</div>
        </div>
        {ok && <StatusBadge tone="good">{T.captureWorks}</StatusBadge>}
      </div>
      <div className="setup-test__row">
        <SetButton
          variant="secondary"
          icon={ok ? "check" : "sparkle"}
          disabled={busy}
          onClick={() => {
            setShown(null);
            onOutcome(null);
            tick(TEST_COUNTDOWN_S);
          }}
        >
          {shown ? T.runAgain : T.runTest}
        </SetButton>
        {count !== null && <span className="setup-test__status">{T.switchTo(count)}</span>}
        {capturing && <span className="setup-test__status">{T.capturing}</span>}
      </div>
      {shown && (
        <div className={`setup-result setup-result--${shown.status}`} data-testid="setup-test-result" ref={resultRef}>
          <Icon name={ok ? "check" : "alert"} size={14} />
          <div>
            <div className="setup-result__title">{shown.title}</div>
            {shown.detail && <div className="setup-result__detail">{shown.detail}</div>}
          </div>
        </div>
      )}
    </div>
  );
}
