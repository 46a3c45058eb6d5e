// Exceptions thrown by every service of the interface. Callers test the kind (instanceof or
// `name`), views show `message`.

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
