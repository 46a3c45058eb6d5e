// The test capture's verdict: what the setup step shows after reading the app in front.

export type CaptureVerdictStatus = "ok" | "self" | "blocked";

export interface CaptureVerdict {
  status: CaptureVerdictStatus;
  title: string;
  detail: string | null;
}

// The captured-context record as far as the verdict reads it.
export interface CapturedContextLike {
  kind: string;
  appName?: string;
  message?: string;
  url?: string | null;
  title?: string | null;
  subject?: string | null;
  track?: { name?: string | null } | null;
  document?: { name?: string | null } | null;
  extraction?: { kind?: string; reason?: string } | null;
}

const text = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);

export function captureVerdict(ctx: CapturedContextLike): CaptureVerdict {
  const app = ctx.appName ?? "";
  const captured = (detail: unknown): CaptureVerdict => ({
    status: "ok",
    title: `Captured from ${app}`,
    detail: text(detail),
  });
  switch (ctx.kind) {
    case "self":
      return {
        status: "self",
        title: "Quenlow was in front",
        detail: "Bring the app or browser you want to capture from to the front, then run the test again.",
      };
    case "error":
      return { status: "blocked", title: "Capture couldn't run", detail: text(ctx.message) };
    case "browser-tab":
      if (ctx.extraction?.kind === "failed") {
        return { status: "blocked", title: `Couldn't read the page in ${app}`, detail: text(ctx.extraction.reason) };
      }
      return captured(text(ctx.title) ?? text(ctx.url));
    case "now-playing":
      return captured(ctx.track?.name);
    case "note":
      return captured(ctx.title);
    case "mail":
      return captured(ctx.subject);
    default:
      return captured(ctx.document?.name);
  }
}
