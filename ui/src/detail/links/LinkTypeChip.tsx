import type { CSSProperties } from "react";
import type { EdgeTypeRecord } from "../../db/schema";

export const UNKNOWN_COLOR = "oklch(0.72 0.01 250)";

/** A link type's name with its colour dot (`--chip-color`). */
export function LinkTypeChip({ type, label }: { type: EdgeTypeRecord | null; label?: string }) {
  const style = { "--chip-color": type?.colorHex ?? UNKNOWN_COLOR } as CSSProperties;
  return (
    <span className={`link-type-chip${type ? "" : " link-type-chip--unknown"}`} style={style}>
      <span className="link-type-chip__dot" aria-hidden="true" />
      <span className="link-type-chip__name">{label ?? type?.name ?? ""}</span>
    </span>
  );
}
