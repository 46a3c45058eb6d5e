// Service input validation: a schema's failures become one ValidationException whose issues
// name each failed rule. Rules without wording of their own read "Invalid input".
// The validator's code is a script of its own, loaded with the first write that checks an
// input: reads, and so the first frame, never wait for it.

import type { z } from "zod";
import { INVALID_INPUT, ValidationException, type ValidationIssue } from "../core/errors";
import { onFirstUse } from "../core/onFirstUse";

type Validator = typeof z;

const loadValidator = onFirstUse(() => import("../core/validator").then((m): Validator => m.z));

/** A schema built with the validator when it is first asked for. */
export function schemaOnFirstUse<S>(build: (validator: Validator) => S): () => Promise<S> {
  return onFirstUse(async () => build(await loadValidator()));
}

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
