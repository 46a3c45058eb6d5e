// The AI exceptions. Every AI failure travels as one of these (or as a plain ServiceException
// from an adapter); describeAiError turns them into the user's words.

import { ServiceException } from "../../core/errors";
import type { ProviderId, SlotName } from "./catalogue";

export interface AiProviderDetail {
  slot: SlotName;
  providerId: ProviderId;
  modelId: string;
  providerError: string;
}

export class AiProviderException extends ServiceException {
  readonly detail: AiProviderDetail;

  constructor(message: string, detail: AiProviderDetail, options?: { cause?: unknown }) {
    super(message, options);
    this.name = "AiProviderException";
    this.detail = detail;
  }
}

export interface SchemaIssue {
  path: string;
  message: string;
}

export class AiSchemaException extends ServiceException {
  readonly rawResponse: unknown;
  readonly issues: SchemaIssue[];

  constructor(message: string, rawResponse: unknown, issues: SchemaIssue[]) {
    super(message);
    this.name = "AiSchemaException";
    this.rawResponse = rawResponse;
    this.issues = issues;
  }
}

export class AiVocabularyException extends ServiceException {
  readonly violations: unknown[];
  readonly rawResponse: unknown;

  constructor(message: string, violations: unknown[], rawResponse: unknown) {
    super(message);
    this.name = "AiVocabularyException";
    this.violations = violations;
    this.rawResponse = rawResponse;
  }
}

export interface EmbedderDetail {
  embedderId: string;
  stage: "embed" | "dimensionsMismatch";
  dimensions?: { expected: number; actual: number };
  providerError?: string;
}

export class EmbedderException extends ServiceException {
  readonly detail: EmbedderDetail;

  constructor(message: string, detail: EmbedderDetail, options?: { cause?: unknown }) {
    super(message, options);
    this.name = "EmbedderException";
    this.detail = detail;
  }
}

export type MissingPart = "config" | "apiKey";

export class AiSlotNotConfiguredException extends ServiceException {
  readonly slot: SlotName;
  readonly missing: MissingPart;

  constructor(slot: SlotName, missing: MissingPart) {
    super(`AI ${slot} slot is not configured (missing ${missing})`);
    this.name = "AiSlotNotConfiguredException";
    this.slot = slot;
    this.missing = missing;
  }
}


