// The settings section "AI providers": a key per provider (or OpenRouter's one-click sign-in)
// and the provider and model of the classifier and embedder slots. The setup steps show the
// same section without its heading and learn from it whether both slots are ready.

import { useEffect, useRef, useState } from "react";
import { SetSection, StatusBadge, useLiveEffect } from "../../kit";
import { sectionElementId } from "../../app/sections";
import { PROVIDERS, type ProviderId, type SlotName } from "../../services/ai/catalogue";
import { loadAiSettings, readiness, slotDraftOf, type KeyState, type Readiness, type SlotDraft } from "./aiSettings";
import { ProviderCard } from "./ProviderCard";
import { Alert, failureText } from "./sectionParts";
import { SlotCard } from "./SlotCard";
import { AI_TEXTS as T } from "./texts";
import "./ai-settings.css";

export interface AiProvidersSectionProps {
  /** The setup steps embed the section without its heading. */
  hideHeading?: boolean;
  onReadyChange?: (ready: Readiness) => void;
}

interface SectionState {
  keys: KeyState;
  saved: Record<SlotName, SlotDraft | null>;
  drafts: Record<SlotName, SlotDraft>;
}

export function AiProvidersSection({ hideHeading = false, onReadyChange }: AiProvidersSectionProps) {
  const [state, setState] = useState<SectionState | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [generation, setGeneration] = useState(0);

  useLiveEffect((live) => {
    loadAiSettings().then(
      ({ keys, saved }) =>
        live() &&
        setState({
          keys,
          saved,
          drafts: { classifier: saved.classifier ?? slotDraftOf(null, "classifier"), embedder: saved.embedder ?? slotDraftOf(null, "embedder") },
        }),
      (e) => live() && setLoadError(failureText(e)),
    );
  }, [generation]);

  const ready = state ? readiness(state.saved, state.keys) : { classifier: false, embedder: false };
  const reported = useRef<string | null>(null);
  const onReady = useRef(onReadyChange);
  onReady.current = onReadyChange;
  useEffect(() => {
    if (!state) return;
    const key = `${ready.classifier}/${ready.embedder}`;
    if (reported.current === key) return;
    reported.current = key;
    onReady.current?.({ classifier: ready.classifier, embedder: ready.embedder });
  }, [state, ready.classifier, ready.embedder]);

  const badges = (
    <div className="ai-slot-settings__badges">
      <StatusBadge tone={ready.classifier ? "good" : "warn"} testId="ai-classifier-status">
        {ready.classifier ? T.classifierReady : T.classifierNotSet}
      </StatusBadge>
      <StatusBadge tone={ready.embedder ? "good" : "warn"} testId="ai-embedder-status">
        {ready.embedder ? T.embedderReady : T.embedderNotSet}
      </StatusBadge>
    </div>
  );

  let body: React.ReactNode;
  if (!state) {
    body = loadError !== null ? <Alert>{loadError}</Alert> : <p className="ai-slot-settings__muted">{T.loading}</p>;
  } else {
    const setKey = (providerId: ProviderId, has: boolean) =>
      setState((s) => (s ? { ...s, keys: { ...s.keys, [providerId]: has } } : s));
    body = (
      <>
        <h3 className="ai-slot-settings__group">{T.apiKeys}</h3>
        <div className="ai-slot-settings__cards">
          {PROVIDERS.map((p) => (
            <ProviderCard
              key={`${p.providerId}:${generation}`}
              providerId={p.providerId}
              hasKey={state.keys[p.providerId]}
              onKeyChange={(has) => setKey(p.providerId, has)}
              onReload={() => setGeneration((g) => g + 1)}
            />
          ))}
        </div>
        <h3 className="ai-slot-settings__group">{T.models}</h3>
        <div className="ai-slot-settings__cards">
          {(["classifier", "embedder"] as const).map((slot) => (
            <SlotCard
              key={slot}
              slot={slot}
              keys={state.keys}
              draft={state.drafts[slot]}
              saved={state.saved[slot]}
              onDraft={(draft) => setState((s) => (s ? { ...s, drafts: { ...s.drafts, [slot]: draft } } : s))}
              onSaved={(saved) =>
                setState((s) => (s ? { ...s, saved: { ...s.saved, [slot]: saved }, drafts: { ...s.drafts, [slot]: saved } } : s))
              }
            />
          ))}
        </div>
      </>
    );
  }

  if (hideHeading) return <div className="ai-slot-settings ai-slot-settings--embedded">{body}</div>;
  return (
    <SetSection
      id={sectionElementId("ai")}
      className="ai-slot-settings"
      eyebrow={T.eyebrow}
      title={T.title}
      description={T.lead}
      aside={badges}
    >
      {body}
    </SetSection>
  );
}

/** The section as the settings page mounts it. */
export function AiProvidersSettings() {
  return <AiProvidersSection />;
}
