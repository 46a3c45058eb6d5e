// Input rules shared by tags and link types: both are a name, an optional description and a
// colour.

import { INVALID_INPUT, ValidationException, type ValidationIssue } from "../core/errors";
import { issuesOf, schemaOnFirstUse } from "./validation";

export const VOCABULARY_MESSAGES = {
  nameRequired: "Name is required",
  nameTooLong: "Name must be 256 characters or fewer",
  color: "Color must be a hex value like #1a2b3c",
  noField: "Provide at least one field to update",
} as const;

export const MAX_NAME_LENGTH = 256;

const schemas = schemaOnFirstUse((z) => {
  const name = z
    .string({ error: (issue) => (issue.input === undefined ? VOCABULARY_MESSAGES.nameRequired : undefined) })
    .trim()
    .min(1, { error: VOCABULARY_MESSAGES.nameRequired })
    .max(MAX_NAME_LENGTH, { error: VOCABULARY_MESSAGES.nameTooLong });
  // An empty trimmed description stays the empty text; callers that mean "none" pass null.
  const description = z.string().trim().nullable().optional();
  const colorHex = z.string().regex(/^#[0-9a-fA-F]{6}$/, { error: VOCABULARY_MESSAGES.color });
  return {
    create: z.object({ name, description, colorHex }),
    update: z.object({
      id: z.string().min(1),
      name: name.optional(),
      description,
      colorHex: colorHex.optional(),
    }),
  };
});

export interface VocabularyInput {
  name: string;
  description?: string | null;
  colorHex: string;
}

export interface VocabularyUpdate {
  id: string;
  name?: string;
  description?: string | null;
  colorHex?: string;
}

function fail(summary: string, issues: ValidationIssue[]): never {
  throw new ValidationException(summary, issues);
}

export async function validateVocabularyInput(input: unknown, summary: string): Promise<VocabularyInput> {
  const result = (await schemas()).create.safeParse(input, { error: () => INVALID_INPUT });
  if (!result.success) fail(summary, issuesOf(result.error));
  return result.data;
}

export async function validateVocabularyUpdate(input: unknown, summary: string): Promise<VocabularyUpdate> {
  const result = (await schemas()).update.safeParse(input, { error: () => INVALID_INPUT });
  const issues = result.success ? [] : issuesOf(result.error);
  const raw = (typeof input === "object" && input !== null ? input : {}) as Record<string, unknown>;
  if (raw.name === undefined && raw.description === undefined && raw.colorHex === undefined)
    issues.push({ path: "", message: VOCABULARY_MESSAGES.noField });
  if (!result.success || issues.length > 0) fail(summary, issues);
  return result.data;
}

/** The columns an update writes: only the fields given. */
export function vocabularyChanges(update: VocabularyUpdate): { name?: string; description?: string | null; colorHex?: string } {
  const set: { name?: string; description?: string | null; colorHex?: string } = {};
  if (update.name !== undefined) set.name = update.name;
  if (update.description !== undefined) set.description = update.description;
  if (update.colorHex !== undefined) set.colorHex = update.colorHex;
  return set;
}
