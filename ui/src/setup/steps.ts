// The setup steps, where the stepper resumes after the workspace switch reloaded the page,
// and when each step counts as done.

export type StepKey = "workspace" | "ai" | "capture";

export interface StepInfo {
  key: StepKey;
  title: string;
  required: boolean;
}

export const STEPS: readonly StepInfo[] = [
  { key: "workspace", title: "Choose a workspace", required: true },
  { key: "ai", title: "Connect an AI", required: false },
  { key: "capture", title: "Set up capturing", required: false },
];

/** Session-storage key of the step to resume at after the page reloads. */
export const RESUME_STEP_KEY = "corvel.setup.resumeStepIndex";

/**
 * The step the stepper opens at: with a database, the stored index (read, then removed);
 * without one, the first. An index outside the steps would leave no step shown, so it is
 * brought into range.
 */
export function takeResumeStepIndex(storage: Pick<Storage, "getItem" | "removeItem"> | null, hasDatabase: boolean): number {
  if (!hasDatabase || storage === null) return 0;
  let text: string | null = null;
  try {
    text = storage.getItem(RESUME_STEP_KEY);
    storage.removeItem(RESUME_STEP_KEY);
  } catch {
    return 0;
  }
  if (text === null || text.trim() === "") return 0;
  const n = Number(text);
  if (!Number.isFinite(n)) return 0;
  return Math.min(STEPS.length - 1, Math.max(0, Math.trunc(n)));
}

export type TestStatus = "ok" | "self" | "blocked";

export interface TestOutcome {
  status: TestStatus;
  title: string;
  detail?: string;
}

export interface StepFacts {
  activePath: string | null;
  hasDatabase: boolean;
  classifierReady: boolean;
  testOutcome: TestOutcome | null;
}

export function stepDone(key: StepKey, facts: StepFacts): boolean {
  switch (key) {
    case "workspace":
      return facts.activePath !== null && facts.activePath !== "";
    case "ai":
      return facts.hasDatabase && facts.classifierReady;
    case "capture":
      return facts.testOutcome?.status === "ok";
  }
}

/** The outcome of a test capture whose call failed. */
export function failedTestOutcome(error: unknown): TestOutcome {
  let message = "";
  if (typeof error === "string") message = error;
  else if (error && typeof error === "object" && typeof (error as { message?: unknown }).message === "string")
    message = (error as { message: string }).message;
  return { status: "blocked", title: "Test capture couldn't run", detail: message || "Unknown error" };
}
