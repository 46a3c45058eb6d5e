// The settings controls (style blocks `set-*`) that every settings section is built from.

import { useState, type ButtonHTMLAttributes, type ReactNode } from "react";
import { Icon } from "./Icon";
import type { IconName } from "./icons";
import { clampNumber, valueOnCommit, valueWhileTyping } from "./numberInput";
import "./settings-kit.css";

function cx(...parts: (string | false | null | undefined)[]): string {
  return parts.filter(Boolean).join(" ");
}

// ---------------------------------------------------------------------------------------------
// Section and its header

export interface SetSectionHeaderProps {
  eyebrow: ReactNode;
  title: ReactNode;
  description?: ReactNode;
  /** Element on the right of the header. */
  aside?: ReactNode;
}

export function SetSectionHeader({ eyebrow, title, description, aside }: SetSectionHeaderProps) {
  return (
    <header className="set-section__header">
      <div className="set-section__heading">
        <div className="kit-eyebrow kit-eyebrow--accent set-section__eyebrow">{eyebrow}</div>
        <h2 className="set-section__title">{title}</h2>
        {description !== undefined && <p className="set-section__description">{description}</p>}
      </div>
      {aside !== undefined && <div className="set-section__aside">{aside}</div>}
    </header>
  );
}

export interface SetSectionProps extends SetSectionHeaderProps {
  id?: string;
  className?: string;
  children?: ReactNode;
}

/** A settings section: the header, then its content. */
export function SetSection({ id, className, children, ...header }: SetSectionProps) {
  return (
    <section id={id} className={cx("set-section", className)}>
      <SetSectionHeader {...header} />
      {children !== undefined && <div className="set-section__body">{children}</div>}
    </section>
  );
}

// ---------------------------------------------------------------------------------------------
// Field, card, row, hairline

export interface SetFieldProps {
  label: ReactNode;
  /** Element beside the label (a badge, a small button). */
  aside?: ReactNode;
  hint?: ReactNode;
  /** Id of the control the label names. */
  htmlFor?: string;
  className?: string;
  children?: ReactNode;
}

export function SetField({ label, aside, hint, htmlFor, className, children }: SetFieldProps) {
  return (
    <div className={cx("set-field", className)}>
      <div className="set-field__head">
        {htmlFor ? (
          <label className="set-field__label" htmlFor={htmlFor}>
            {label}
          </label>
        ) : (
          <span className="set-field__label">{label}</span>
        )}
        {aside !== undefined && <span className="set-field__aside">{aside}</span>}
      </div>
      <div className="set-field__content">{children}</div>
      {hint !== undefined && <p className="set-field__hint">{hint}</p>}
    </div>
  );
}

export interface SetCardProps {
  title?: ReactNode;
  badge?: ReactNode;
  subtitle?: ReactNode;
  /** Without the frame: only the spacing of a card. */
  bare?: boolean;
  className?: string;
  testId?: string;
  children?: ReactNode;
}

export function SetCard({ title, badge, subtitle, bare = false, className, testId, children }: SetCardProps) {
  return (
    <div className={cx("set-card", bare && "set-card--bare", className)} data-testid={testId}>
      {(title !== undefined || badge !== undefined) && (
        <div className="set-card__head">
          {title !== undefined && <div className="set-card__title">{title}</div>}
          {badge !== undefined && <div className="set-card__badge">{badge}</div>}
        </div>
      )}
      {subtitle !== undefined && <p className="set-card__subtitle">{subtitle}</p>}
      {children}
    </div>
  );
}

export interface SetRowProps {
  /** A control before the text (a switch, a check box). */
  leading?: ReactNode;
  title?: ReactNode;
  hint?: ReactNode;
  /** Elements at the right end of the row. */
  trailing?: ReactNode;
  className?: string;
  children?: ReactNode;
}

export function SetRow({ leading, title, hint, trailing, className, children }: SetRowProps) {
  return (
    <div className={cx("set-row", className)}>
      {leading !== undefined && <div className="set-row__leading">{leading}</div>}
      {(title !== undefined || hint !== undefined) && (
        <div className="set-row__text">
          {title !== undefined && <div className="set-row__title">{title}</div>}
          {hint !== undefined && <div className="set-row__hint">{hint}</div>}
        </div>
      )}
      {children}
      {trailing !== undefined && <div className="set-row__trailing">{trailing}</div>}
    </div>
  );
}

export function SetHairline({ className }: { className?: string }) {
  return <hr className={cx("set-hairline", className)} />;
}

// ---------------------------------------------------------------------------------------------
// Small pieces

export function SetKbd({ children, className }: { children: ReactNode; className?: string }) {
  return <kbd className={cx("set-kbd", className)}>{children}</kbd>;
}

export interface SetMonoInputProps {
  value: string;
  /** Accessible name of the box. */
  label?: string;
  className?: string;
  testId?: string;
}

/** A read-only monospace box; its text can be selected and copied. */
export function SetMonoInput({ value, label, className, testId }: SetMonoInputProps) {
  return (
    <input
      className={cx("set-mono-input", className)}
      type="text"
      readOnly
      value={value}
      aria-label={label}
      data-testid={testId}
      onFocus={(e) => e.currentTarget.select()}
    />
  );
}

// ---------------------------------------------------------------------------------------------
// Switch and check box

export interface SetToggleProps {
  checked: boolean;
  onChange: (checked: boolean) => void;
  /** Accessible name. */
  label: string;
  disabled?: boolean;
  className?: string;
  testId?: string;
}

export function SetToggle({ checked, onChange, label, disabled, className, testId }: SetToggleProps) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      disabled={disabled}
      className={cx("set-toggle", checked ? "set-toggle--on" : "set-toggle--off", className)}
      data-testid={testId}
      onClick={() => onChange(!checked)}
    >
      <span className="set-toggle__thumb" aria-hidden="true" />
    </button>
  );
}

export interface SetCheckProps {
  checked: boolean;
  onChange: (checked: boolean) => void;
  label?: ReactNode;
  /** Accessible name when there is no visible label. */
  ariaLabel?: string;
  disabled?: boolean;
  className?: string;
  testId?: string;
}

export function SetCheck({ checked, onChange, label, ariaLabel, disabled, className, testId }: SetCheckProps) {
  return (
    <label className={cx("set-check", checked && "set-check--checked", disabled && "set-check--disabled", className)}>
      <input
        className="set-check__input"
        type="checkbox"
        checked={checked}
        disabled={disabled}
        aria-label={ariaLabel}
        data-testid={testId}
        onChange={(e) => onChange(e.currentTarget.checked)}
      />
      <span className="set-check__box" aria-hidden="true">
        <svg viewBox="0 0 12 12" width="10" height="10" fill="none">
          <path className="set-check__tick" d="M2.5 6.2 5 8.6 9.5 3.6" />
        </svg>
      </span>
      {label !== undefined && <span className="set-check__label">{label}</span>}
    </label>
  );
}

// ---------------------------------------------------------------------------------------------
// Buttons

export type SetButtonVariant = "primary" | "secondary" | "ghost";

export interface SetButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, "children"> {
  variant?: SetButtonVariant;
  /** A look of the secondary button, as in `set-btn--secondary-dashed`. */
  secondaryVariant?: string;
  icon?: IconName;
  testId?: string;
  children?: ReactNode;
}

export function SetButton({
  variant = "secondary",
  secondaryVariant,
  icon,
  testId,
  className,
  type = "button",
  children,
  ...rest
}: SetButtonProps) {
  return (
    <button
      {...rest}
      type={type}
      data-testid={testId}
      className={cx(
        "set-btn",
        `set-btn--${variant}`,
        variant === "secondary" && secondaryVariant && `set-btn--secondary-${secondaryVariant}`,
        className,
      )}
    >
      {icon && <Icon name={icon} size={variant === "ghost" ? 11 : 12} strokeWidth={2} className="set-btn__icon" />}
      {children !== undefined && <span className="set-btn__label">{children}</span>}
    </button>
  );
}

// ---------------------------------------------------------------------------------------------
// Number field

export interface SetNumberProps {
  value: number;
  onChange: (value: number) => void;
  min?: number;
  max?: number;
  step?: number;
  /** Width of the text field in pixels. */
  width?: number;
  /** Accessible name. */
  label?: string;
  id?: string;
  disabled?: boolean;
  className?: string;
  testId?: string;
}

export function SetNumber({
  value,
  onChange,
  min,
  max,
  step = 1,
  width = 72,
  label,
  id,
  disabled,
  className,
  testId,
}: SetNumberProps) {
  // What the user typed while the field has the focus; null shows the value itself.
  const [draft, setDraft] = useState<string | null>(null);
  const bounds = { min, max };
  const bump = (direction: 1 | -1) => {
    const next = clampNumber(value + direction * step, bounds);
    setDraft(null);
    if (next !== value) onChange(next);
  };
  return (
    <span className={cx("set-number", disabled && "set-number--disabled", className)}>
      <input
        id={id}
        className="set-number__input"
        type="text"
        inputMode="numeric"
        style={{ width }}
        value={draft ?? String(value)}
        aria-label={label}
        disabled={disabled}
        data-testid={testId}
        onChange={(e) => {
          const text = e.currentTarget.value;
          setDraft(text);
          const typed = valueWhileTyping(text, bounds);
          if (typed !== null && typed !== value) onChange(typed);
        }}
        onBlur={() => {
          if (draft === null) return;
          const next = valueOnCommit(draft, value, bounds);
          setDraft(null);
          if (next !== value) onChange(next);
        }}
        onKeyDown={(e) => {
          if (e.key === "ArrowUp") {
            e.preventDefault();
            bump(1);
          } else if (e.key === "ArrowDown") {
            e.preventDefault();
            bump(-1);
          }
        }}
      />
      <span className="set-number__steppers">
        <button
          type="button"
          className="set-number__step"
          tabIndex={-1}
          aria-label="Increase"
          disabled={disabled || (max !== undefined && value >= max)}
          onMouseDown={(e) => e.preventDefault()}
          onClick={() => bump(1)}
        >
          <Icon name="chevron-down" size={10} strokeWidth={2} className="set-number__up" />
        </button>
        <button
          type="button"
          className="set-number__step"
          tabIndex={-1}
          aria-label="Decrease"
          disabled={disabled || (min !== undefined && value <= min)}
          onMouseDown={(e) => e.preventDefault()}
          onClick={() => bump(-1)}
        >
          <Icon name="chevron-down" size={10} strokeWidth={2} />
        </button>
      </span>
    </span>
  );
}
