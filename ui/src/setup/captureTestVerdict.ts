// The test capture's answer as the setup steps show it: the capture's own verdict, with an
// answer that is no captured-context record read as a capture that could not run.

import { captureVerdict, type CapturedContextLike } from "../kit/captured/verdict";
import type { TestOutcome } from "./steps";

function asContext(answer: unknown): CapturedContextLike {
  const record = answer && typeof answer === "object" ? (answer as Partial<CapturedContextLike>) : null;
  if (!record || typeof record.kind !== "string") return { kind: "error", message: undefined };
  return record as CapturedContextLike;
}

export function testCaptureVerdict(answer: unknown): TestOutcome {
  const verdict = captureVerdict(asContext(answer));
  return { status: verdict.status, title: verdict.title, detail: verdict.detail ?? undefined };
}
