// Service input validation: a schema's failures become one ValidationException whose issues
// name each failed rule. Rules without wording of their own read "Invalid input".

import { z } from "zod";
import { INVALID_INPUT, ValidationException, type ValidationIssue } from "../core/errors";

export function issuesOf(error: z.ZodError): ValidationIssue[] {
  return error.issues.map((issue) => ({
    path: issue.path.map(String).join("."),
    message: issue.message,
  }));
}

/** Parses `input` with `schema`, or throws ValidationException(summary) listing every failure. */
export function parseInput<S extends z.ZodType>(schema: S, input: unknown, summary: string): z.output<S> {
  const result = schema.safeParse(input, { error: () => INVALID_INPUT });
  if (!result.success) throw new ValidationException(summary, issuesOf(result.error));
  return result.data;
}
