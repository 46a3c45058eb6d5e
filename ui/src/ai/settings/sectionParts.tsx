// What the cards of the AI providers section share: the text of a failure and its alert line.

import type { ReactNode } from "react";
import { failureWithIssues } from "../../core/errors";
import { Icon } from "../../kit";
import { AI_TEXTS as T } from "./texts";

export function failureText(error: unknown): string {
  return failureWithIssues(error, T.somethingWrong);
}

export function Alert({ children, testId }: { children: ReactNode; testId?: string }) {
  return (
    <p className="ai-slot-settings__alert" role="alert" data-testid={testId}>
      <Icon name="alert" size={13} />
      <span>{children}</span>
    </p>
  );
}
