// The Settings page's section for a key whose feature is absent (its settingsSections port is
// empty): the section's own header over an honest "not available yet" body.

import type { ComponentType } from "react";
import { usePort } from "../core/port";
import { aiProvidersBody, type AiReadiness } from "../app/screens";
import { Icon, SetCard, SetSection } from "../kit";
import { SETTINGS_SECTIONS, eyebrowOf, sectionElementId, type SettingsKey } from "../app/sections";
import { SLOT_TEXTS } from "./texts";

export type SlotKey = keyof typeof SLOT_TEXTS;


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

function placeholderSection(key: SettingsKey): ComponentType {
  const texts = SLOT_TEXTS[key];
  return function NotAvailableSection() {
    return (
      <SetSection id={sectionElementId(key)} eyebrow={eyebrowOf(key)} title={texts.title}>
        <NotAvailableBody text={texts.body} testId={`settings-slot-${key}`} />
      </SetSection>
    );
  };
}

/** The whole section of each key while its feature is absent, header included. */
export const SETTINGS_SLOTS: Record<SettingsKey, ComponentType> = Object.fromEntries(
  SETTINGS_SECTIONS.map((s) => [s.key, placeholderSection(s.key)]),
) as Record<SettingsKey, ComponentType>;

/** The AI providers section without its header, as the setup steps embed it. */
export function AiProvidersBody(props: AiProvidersBodyProps) {
  const Body = usePort(aiProvidersBody);
  if (Body) return <Body {...props} />;
  return <NotAvailableBody text={SLOT_TEXTS.ai.body} testId="setup-ai-placeholder" />;
}
