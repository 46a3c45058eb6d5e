// Sections of the Settings page that other features fill. Each has a named slot; until its
// feature is in the build, the slot shows an honest "not available yet" body under the
// section's own header.

import type { ComponentType } from "react";
import { Icon, SetCard, SetSection } from "../kit";
import { eyebrowOf, sectionElementId, type SettingsKey } from "./sections";
import { SLOT_TEXTS } from "./texts";

export type SlotKey = keyof typeof SLOT_TEXTS;

/** What the AI providers section tells the setup steps about itself. */
export interface AiReadiness {
  classifier: boolean;
  embedder: boolean;
}

export interface AiProvidersBodyProps {
  /** Called whenever what is set up changes. */
  onReadiness?: (ready: AiReadiness) => void;
}

export function NotAvailableBody({ text, testId }: { text: string; testId?: string }) {
  return (
    <SetCard className="settings-slot" testId={testId}>
      <div className="settings-slot__body">
        <Icon name="clock" size={14} />
        <span>{text}</span>
      </div>
    </SetCard>
  );
}

function placeholderSection(key: SlotKey & SettingsKey): ComponentType {
  const texts = SLOT_TEXTS[key];
  return function NotAvailableSection() {
    return (
      <SetSection id={sectionElementId(key)} eyebrow={eyebrowOf(key)} title={texts.title}>
        <NotAvailableBody text={texts.body} testId={`settings-slot-${key}`} />
      </SetSection>
    );
  };
}

/** The whole section of each slot, header included. A feature replaces its entry. */
export const SETTINGS_SLOTS: Record<SlotKey, ComponentType> = {
  database: placeholderSection("database"),
  ai: placeholderSection("ai"),
  notifications: placeholderSection("notifications"),
  vault: placeholderSection("vault"),
  mcp: placeholderSection("mcp"),
  updates: placeholderSection("updates"),
};

/** The AI providers section without its header, as the setup steps embed it. */
export function AiProvidersBody(_props: AiProvidersBodyProps) {
  return <NotAvailableBody text={SLOT_TEXTS.ai.body} testId="setup-ai-placeholder" />;
}
