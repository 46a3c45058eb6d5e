import type { ReactNode } from "react";
import "./status-badge.css";

export type BadgeTone = "good" | "warn" | "bad" | "neutral" | "accent";

const TONE_COLOR: Record<BadgeTone, string> = {
  good: "var(--color-good)",
  warn: "var(--color-warn)",
  bad: "var(--color-bad)",
  neutral: "var(--color-neutral)",
  accent: "var(--color-accent-text)",
};

export interface StatusBadgeProps {
  tone?: BadgeTone;
  children?: ReactNode;
  glow?: boolean;
  /** Work in progress: accent tone, a spinning ring instead of the dot, no glow. */
  processing?: boolean;
  className?: string;
  title?: string;
  testId?: string;
}

/** A pill in the tone's colour with a dot and small upper-case monospace content. */
export function StatusBadge({
  tone = "good",
  children,
  glow = true,
  processing = false,
  className,
  title,
  testId,
}: StatusBadgeProps) {
  const shownTone = processing ? "accent" : tone;
  const classes = ["status-badge", `status-badge--${shownTone}`];
  if (glow && !processing) classes.push("status-badge--glow");
  if (processing) classes.push("status-badge--processing");
  if (className) classes.push(className);
  return (
    <span
      className={classes.join(" ")}
      style={{ ["--sb-tone" as string]: TONE_COLOR[shownTone] }}
      title={title}
      data-testid={testId}
    >
      {processing ? (
        <span className="status-badge__ring is-spinning" aria-hidden="true" />
      ) : (
        <span className="status-badge__dot" aria-hidden="true" />
      )}
      <span className="status-badge__label">{children}</span>
    </span>
  );
}

export type SettingsBadgeColor = "green" | "orange" | "red";

const SETTINGS_TONE: Record<SettingsBadgeColor, BadgeTone> = { green: "good", orange: "warn", red: "bad" };

/** The settings sections speak of green, orange and red; they are the good, warn and bad tones. */
export function settingsBadgeTone(color: SettingsBadgeColor): BadgeTone {
  return SETTINGS_TONE[color];
}
