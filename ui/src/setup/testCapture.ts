// The verdict on a test capture's answer (a captured-context record), as the setup steps show it.

import type { TestOutcome } from "./steps";

interface CapturedAnswer {
  kind?: unknown;
  appName?: unknown;
  message?: unknown;
}

const text = (v: unknown): string => (typeof v === "string" ? v : "");

export function testCaptureVerdict(answer: unknown): TestOutcome {
  const a = (answer && typeof answer === "object" ? answer : {}) as CapturedAnswer;
  if (a.kind === "self")
    return {
      status: "self",
      title: "Quenlow was in front",
      detail: "Bring the app or browser you want to capture from to the front, then run the test again.",
    };
  if (a.kind === "error" || typeof a.kind !== "string")
    return { status: "blocked", title: "Capture couldn't run", detail: text(a.message) || undefined };
  return { status: "ok", title: `Captured from ${text(a.appName)}` };
}
