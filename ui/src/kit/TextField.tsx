import type { InputHTMLAttributes, Ref, TextareaHTMLAttributes } from "react";
import "./text-field.css";

// The system's text corrections stay off in every kit field, whatever the caller passes.
const NO_CORRECTIONS = {
  autoComplete: "off",
  autoCorrect: "off",
  autoCapitalize: "off",
  spellCheck: false,
} as const;

export interface TextInputProps extends Omit<InputHTMLAttributes<HTMLInputElement>, "autoComplete" | "autoCorrect" | "autoCapitalize" | "spellCheck"> {
  ref?: Ref<HTMLInputElement>;
  testId?: string;
}

export function TextInput({ className, testId, type = "text", ...rest }: TextInputProps) {
  return (
    <input
      {...rest}
      {...NO_CORRECTIONS}
      type={type}
      data-testid={testId}
      className={className ? `text-input ${className}` : "text-input"}
    />
  );
}

export interface TextAreaProps extends Omit<TextareaHTMLAttributes<HTMLTextAreaElement>, "autoComplete" | "autoCorrect" | "autoCapitalize" | "spellCheck"> {
  ref?: Ref<HTMLTextAreaElement>;
  testId?: string;
}

export function TextArea({ className, testId, ...rest }: TextAreaProps) {
  return (
    <textarea
      {...rest}
      {...NO_CORRECTIONS}
      data-testid={testId}
      className={className ? `text-area ${className}` : "text-area"}
    />
  );
}
