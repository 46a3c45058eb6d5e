// What the cards of the AI providers section share: the text of a failure and its alert line.

import type { ReactNode } from "react";
import { ValidationException } from "../../core/errors";
import { failureMessage } from "../../ipc";
import { Icon } from "../../kit";
import { AI_TEXTS as T } from "./texts";

export function failureText(error: unknown): string {
  if (error instanceof ValidationException && error.issues.length > 0) return error.issues.map((i) => i.message).join(", ");
  return failureMessage(error, T.somethingWrong);
}

export function Alert({ children, testId }: { children: ReactNode; testId?: string }) {
  return (
    <p className="ai-slot-settings__alert" role="alert" data-testid={testId}>
      <Icon name="alert" size={13} />
      <span>{children}</span>
    </p>
  );
}
