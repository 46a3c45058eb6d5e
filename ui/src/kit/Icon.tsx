import { ICONS, isIconName, type IconName } from "./icons";

export interface IconProps {
  name: IconName | (string & {});
  size?: number;
  strokeWidth?: number;
  className?: string;
}

/** A line drawing from the icon set; decorative, so hidden from assistive technology. An
 *  unknown name draws nothing. */
export function Icon({ name, size = 16, strokeWidth = 1.5, className }: IconProps) {
  if (!isIconName(name)) return null;
  return (
    <svg
      className={className ? `icon ${className}` : "icon"}
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={strokeWidth}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
      style={{ display: "inline-block", flex: "none" }}
    >
      {ICONS[name].map((shape, i) => {
        switch (shape[0]) {
          case "path":
            return <path key={i} d={shape[1]} />;
          case "circle":
            return <circle key={i} cx={shape[1]} cy={shape[2]} r={shape[3]} />;
          case "rect":
            return <rect key={i} x={shape[1]} y={shape[2]} width={shape[3]} height={shape[4]} rx={shape[5]} />;
        }
      })}
    </svg>
  );
}
