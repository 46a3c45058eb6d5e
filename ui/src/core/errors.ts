// Exceptions thrown by every service of the interface, and the one rule for their text. Callers
// test the kind (instanceof or `name`), views show `message`.

export interface ValidationIssue {
  /** The failing field's path, segments joined with "." ("location.lat"); "" for the whole input. */
  path: string;
  message: string;
}

/** Text of a rule failure that has no wording of its own. */
export const INVALID_INPUT = "Invalid input";

export class ServiceException extends Error {
  declare cause?: unknown;

  constructor(message: string, options?: { cause?: unknown }) {
    super(message);
    this.name = "ServiceException";
    // Only set when given, so a bare exception carries no `cause` key at all.
    if (options && "cause" in options) this.cause = options.cause;
  }
}

export class ValidationException extends ServiceException {
  readonly issues: ValidationIssue[];

  constructor(summary: string, issues: ValidationIssue[] = []) {
    super(summary);
    this.name = "ValidationException";
    this.issues = issues;
  }
}

export class NotFoundException extends ServiceException {
  readonly resource: string;
  readonly identifier: string;

  constructor(resource: string, identifier: string) {
    super(`${resource} not found: ${identifier}`);
    this.name = "NotFoundException";
    this.resource = resource;
    this.identifier = identifier;
  }
}

export type VaultExceptionKind = "locked" | "wrongPassword" | "alreadySetup" | "notSetup" | "editWhileHidden";

/**
 * Failures of the vault and of hidden memos. Declared here beside the other service exceptions
 * because the memo service already throws the "editWhileHidden" kind; the vault feature owns
 * the rest of its kinds and messages.
 */
export class VaultException extends ServiceException {
  readonly kind: VaultExceptionKind;

  constructor(kind: VaultExceptionKind, message: string, options?: { cause?: unknown }) {
    super(message, options);
    this.name = "VaultException";
    this.kind = kind;
  }
}

/** The text an error value carries: a text, or the message of an error or error record. */
function carriedText(error: unknown): string | null {
  if (typeof error === "string") return error;
  if (error && typeof error === "object" && "message" in error) {
    const message = (error as { message: unknown }).message;
    if (typeof message === "string") return message;
  }
  return null;
}

/** The text of a command's error value: a record's message, or the plain text itself. */
export function errorText(error: unknown): string {
  return carriedText(error) ?? String(error);
}

/**
 * A failure as a view shows it: the error's own message (a text, or the message of an error
 * or error record), or the caller's fixed sentence when it carries none or a blank one.
 */
export function failureMessage(error: unknown, fallback: string): string {
  const text = carriedText(error);
  return text && text.trim() ? text : fallback;
}

/** As failureMessage, with a validation failure's issues in place of its summary. */
export function failureWithIssues(error: unknown, fallback: string): string {
  if (error instanceof ValidationException && error.issues.length > 0) return error.issues.map((i) => i.message).join(", ");
  return failureMessage(error, fallback);
}
