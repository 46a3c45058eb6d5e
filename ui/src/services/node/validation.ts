// Validation of the memo's create and update inputs.

import type { z } from "zod";
import { INVALID_INPUT, ValidationException, type ValidationIssue } from "../../core/errors";
import { issuesOf, schemaOnFirstUse } from "../validation";
import { isValidRule } from "./recurrence";
import { NODE_MESSAGES } from "./types";

export function isAbsoluteUrl(text: string): boolean {
  try {
    new URL(text);
    return true;
  } catch {
    return false;
  }
}

export const UPDATE_FIELDS = [
  "name",
  "note",
  "hidden",
  "date",
  "dateEnd",
  "recurrenceRule",
  "url",
  "fileReference",
  "location",
  "coverImageHash",
  "searchTerms",
] as const;

const schemas = schemaOnFirstUse((z) => {
  const nameRule = z
    .string({ error: (issue) => (issue.input === undefined ? NODE_MESSAGES.nameRequired : undefined) })
    .trim()
    .min(1, { error: NODE_MESSAGES.nameRequired });

  const fieldRules = {
    note: z.string().nullable().optional(),
    date: z.date().nullable().optional(),
    dateEnd: z.date().nullable().optional(),
    recurrenceRule: z.string().nullable().optional(),
    url: z.string().trim().refine(isAbsoluteUrl).nullable().optional(),
    fileReference: z.object({ bookmark: z.string().min(1), path: z.string().min(1) }).nullable().optional(),
    location: z
      .object({
        label: z.string().nullable().optional(),
        lat: z.number().min(-90).max(90),
        lng: z.number().min(-180).max(180),
      })
      .nullable()
      .optional(),
    searchTerms: z.array(z.string()).optional(),
  };

  const createSchema = z.object({
    name: nameRule,
    hidden: z.literal(false).optional(),
    ...fieldRules,
  });
  const updateSchema = z.object({
    id: z.string().min(1),
    name: nameRule.optional(),
    hidden: z.boolean().optional(),
    coverImageHash: z
      .string()
      .regex(/^[0-9a-f]{64}$/, { error: NODE_MESSAGES.coverHash })
      .nullable()
      .optional(),
    ...fieldRules,
  });
  return { create: createSchema, update: updateSchema };
});

type Schemas = Awaited<ReturnType<typeof schemas>>;
export type ValidCreate = z.output<Schemas["create"]>;
export type ValidUpdate = z.output<Schemas["update"]>;

interface TimeDescriptor {
  date: Date | null;
  dateEnd: Date | null;
  recurrenceRule: string | null;
}

/** The rules that tie the time fields together; values of the wrong type are left to the field rules. */
export function timeIssues(time: TimeDescriptor): ValidationIssue[] {
  const issues: ValidationIssue[] = [];
  const date = time.date instanceof Date ? time.date : null;
  if (time.dateEnd instanceof Date) {
    if (!date) issues.push({ path: "dateEnd", message: NODE_MESSAGES.dateEndRequiresDate });
    else if (time.dateEnd.getTime() < date.getTime())
      issues.push({ path: "dateEnd", message: NODE_MESSAGES.dateEndBeforeDate });
  }
  if (typeof time.recurrenceRule === "string" && !date)
    issues.push({ path: "recurrenceRule", message: NODE_MESSAGES.ruleRequiresDate });
  return issues;
}

function ruleIssue(rule: unknown): ValidationIssue[] {
  return typeof rule === "string" && !isValidRule(rule) ? [{ path: "recurrenceRule", message: NODE_MESSAGES.ruleInvalid }] : [];
}

function fieldIssues(schema: z.ZodType, input: unknown): { data: unknown; issues: ValidationIssue[] } {
  const result = schema.safeParse(input, { error: () => INVALID_INPUT });
  return result.success ? { data: result.data, issues: [] } : { data: null, issues: issuesOf(result.error) };
}

function asRecord(input: unknown): Record<string, unknown> {
  return typeof input === "object" && input !== null ? (input as Record<string, unknown>) : {};
}

export async function validateCreate(input: unknown): Promise<ValidCreate> {
  const raw = asRecord(input);
  const { data, issues } = fieldIssues((await schemas()).create, input);
  issues.push(
    ...timeIssues({
      date: (raw.date as Date | null) ?? null,
      dateEnd: (raw.dateEnd as Date | null) ?? null,
      recurrenceRule: (raw.recurrenceRule as string | null) ?? null,
    }),
    ...ruleIssue(raw.recurrenceRule),
  );
  if (issues.length > 0) throw new ValidationException(NODE_MESSAGES.createSummary, issues);
  return data as ValidCreate;
}

export async function validateUpdate(input: unknown): Promise<ValidUpdate> {
  const raw = asRecord(input);
  const { data, issues } = fieldIssues((await schemas()).update, input);
  issues.push(...ruleIssue(raw.recurrenceRule));
  if (!UPDATE_FIELDS.some((field) => raw[field] !== undefined)) issues.push({ path: "", message: NODE_MESSAGES.noField });
  if (issues.length > 0) throw new ValidationException(NODE_MESSAGES.updateSummary, issues);
  return data as ValidUpdate;
}
