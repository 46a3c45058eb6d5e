import { MARK_REGIONS, MARK_VIEW_BOX, markWidth } from "./logoGeometry";
import "./logo-mark.css";

export type LogoScheme = "violet" | "glow" | "knockout";

export interface LogoMarkProps {
  /** Height in pixels; the width follows the drawing's proportions. */
  size?: number;
  scheme?: LogoScheme;
  /** The regions fade in and out in a loop (not when reduced motion is asked for). */
  forming?: boolean;
  className?: string;
  /** Accessible name; without one the mark is decorative. */
  title?: string;
}

export function LogoMark({ size = 22, scheme, forming = false, className, title }: LogoMarkProps) {
  const classes = ["quenlow-mark"];
  if (scheme) classes.push(`quenlow-mark--${scheme}`);
  if (forming) classes.push("quenlow-mark--forming");
  if (className) classes.push(className);
  return (
    <svg
      className={classes.join(" ")}
      width={markWidth(size)}
      height={size}
      viewBox={MARK_VIEW_BOX}
      role={title ? "img" : undefined}
      aria-label={title}
      aria-hidden={title ? undefined : true}
      focusable="false"
    >
      {MARK_REGIONS.map((r) => (
        <polygon key={r.key} className="quenlow-mark__region" data-region={r.key} points={r.points} />
      ))}
    </svg>
  );
}
