// The program's schemas written once, converted per provider before sending.

import type { JsonSchema } from "../../services/ai/types";

type Out = Record<string, unknown>;

function withDescription(out: Out, description: string | undefined): Out {
  if (description !== undefined) out.description = description;
  return out;
}

export function toAnthropicSchema(schema: JsonSchema): Out {
  const union = schema.oneOf ?? schema.anyOf;
  if (union) return withDescription({ anyOf: union.map(toAnthropicSchema) }, schema.description);
  switch (schema.type) {
    case "array": {
      const out: Out = { type: "array" };
      if (schema.items) out.items = toAnthropicSchema(schema.items);
      return withDescription(out, schema.description);
    }
    case "object": {
      const out: Out = { type: "object", properties: mapProps(schema.properties, toAnthropicSchema) };
      if (schema.required !== undefined) out.required = [...schema.required];
      if (schema.additionalProperties !== undefined) out.additionalProperties = schema.additionalProperties;
      return withDescription(out, schema.description);
    }
    case "string": {
      const out: Out = { type: "string" };
      if (schema.enum) out.enum = [...schema.enum];
      const parts: string[] = [];
      if (schema.description !== undefined) parts.push(schema.description);
      if (schema.minLength !== undefined) parts.push(`Must be at least ${schema.minLength} character(s).`);
      if (parts.length) out.description = parts.join(" ");
      return out;
    }
    default:
      return withDescription({ type: schema.type }, schema.description);
  }
}

export function toOpenAiSchema(schema: JsonSchema): Out {
  const union = schema.oneOf ?? schema.anyOf;
  if (union) return withDescription({ anyOf: union.map(toOpenAiSchema) }, schema.description);
  switch (schema.type) {
    case "array": {
      const out: Out = { type: "array" };
      if (schema.items) out.items = toOpenAiSchema(schema.items);
      return withDescription(out, schema.description);
    }
    case "object":
      return withDescription(
        {
          type: "object",
          properties: mapProps(schema.properties, toOpenAiSchema),
          required: [...(schema.required ?? [])],
          additionalProperties: false,
        },
        schema.description,
      );
    case "string": {
      const out: Out = { type: "string" };
      if (schema.description !== undefined) out.description = schema.description;
      if (schema.enum) out.enum = [...schema.enum];
      if (schema.minLength !== undefined) out.minLength = schema.minLength;
      return out;
    }
    default:
      return withDescription({ type: schema.type }, schema.description);
  }
}

/** Strict when every object lists all of its properties as required (through unions and items). */
export function isStrictSchema(schema: JsonSchema): boolean {
  const union = schema.oneOf ?? schema.anyOf;
  if (union) return union.every(isStrictSchema);
  if (schema.type === "array") return schema.items ? isStrictSchema(schema.items) : true;
  if (schema.type === "object") {
    const props = schema.properties ?? {};
    const required = new Set(schema.required ?? []);
    return Object.entries(props).every(([name, child]) => required.has(name) && isStrictSchema(child));
  }
  return true;
}

function mapProps(props: Record<string, JsonSchema> | undefined, convert: (s: JsonSchema) => Out): Out {
  const out: Out = {};
  for (const [name, child] of Object.entries(props ?? {})) out[name] = convert(child);
  return out;
}
