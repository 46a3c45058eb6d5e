import { displayTokens } from "../kit/accelerator";

/** An accelerator as key caps ("Ctrl" "Shift" "Space"). */
export function KeyCaps({ accelerator }: { accelerator: string }) {
  return (
    <span className="key-caps">
      {displayTokens(accelerator).map((token, i) => (
        <kbd key={i} className="key-caps__key">
          {token}
        </kbd>
      ))}
    </span>
  );
}
