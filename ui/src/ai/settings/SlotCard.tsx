// A slot's card in the AI providers section: the provider and model of the classifier or the
// embedder, the model's check, and the confirmation of a provider's own address.

import { useEffect, useRef, useState } from "react";
import { Icon, SetButton, SetCard, SetField, StatusBadge, useLiveEffect, useBusyAction } from "../../kit";
import { providerInfo, type ProviderId, type SlotName } from "../../services/ai/catalogue";
import { confirmBaseUrl, confirmedBaseUrls } from "../providers/endpoints";
import {
  checkModel,
  draftDiffers,
  isVetted,
  offeredProviders,
  saveSlot,
  showsBaseUrl,
  slotBadge,
  type KeyState,
  type ModelCheck,
  type SlotDraft,
} from "./aiSettings";
import { Alert, failureText } from "./sectionParts";
import { AI_TEXTS as T, CUSTOM_MODEL } from "./texts";

export interface SlotCardProps {
  slot: SlotName;
  keys: KeyState;
  draft: SlotDraft;
  saved: SlotDraft | null;
  onDraft: (draft: SlotDraft) => void;
  onSaved: (saved: SlotDraft) => void;
}

const BADGE_TEXT = { ready: T.ready, unsaved: T.unsaved, enterModel: T.enterModel, selectModel: T.selectModel } as const;

function checkText(result: ModelCheck, label: string, model: string): { text: string; alert: boolean } {
  switch (result) {
    case "valid":
      return { text: T.modelValid(label), alert: false };
    case "not_found":
      return { text: T.modelNotFound(label, model), alert: true };
    case "no_key":
      return { text: T.modelNoKey(label), alert: false };
    case "unknown":
      return { text: T.modelUnknown(label), alert: false };
  }
}

function BaseUrlLine({ draft }: { draft: SlotDraft }) {
  const [confirmed, setConfirmed] = useState<boolean | null>(null);
  const [error, setError] = useState<string | null>(null);
  const url = draft.baseUrl.trim();
  useLiveEffect((live) => {
    setConfirmed(null);
    confirmedBaseUrls(draft.providerId).then(
      (list) => live() && setConfirmed(list.includes(url.replace(/\/+$/, ""))),
      () => live() && setConfirmed(false),
    );
  }, [draft.providerId, url]);
  const confirm = async () => {
    setError(null);
    try {
      await confirmBaseUrl(draft.providerId, url);
      setConfirmed(true);
    } catch (e) {
      setError(failureText(e));
    }
  };
  return (
    <SetField label={T.baseUrl} className="ai-slot-settings__base-url">
      <code className="ai-slot-settings__url" data-testid="ai-slot-base-url">
        {url}
      </code>
      {confirmed === true && <p className="ai-slot-settings__muted">{T.baseUrlConfirmed}</p>}
      {confirmed === false && (
        <div className="ai-slot-settings__notice ai-slot-settings__notice--warn">
          <p>{T.baseUrlUnconfirmed}</p>
          <div className="ai-slot-settings__actions">
            <SetButton variant="secondary" onClick={() => void confirm()}>
              {T.confirmBaseUrl}
            </SetButton>
          </div>
        </div>
      )}
      {error !== null && <Alert>{error}</Alert>}
    </SetField>
  );
}

export function SlotCard({ slot, keys, draft, saved, onDraft, onSaved }: SlotCardProps) {
  const { busy: saving, error, run } = useBusyAction();
  const [savedFlag, setSavedFlag] = useState(false);
  const [customChosen, setCustomChosen] = useState(false);
  const [check, setCheck] = useState<ModelCheck | "checking" | null>(null);
  const offered = offeredProviders(slot, keys);
  const title = slot === "classifier" ? T.classifier : T.embedder;
  const subtitle = slot === "classifier" ? T.classifierSubtitle : T.embedderSubtitle;

  // A provider that lost its key (or never embedded) gives way to the first one offered.
  useEffect(() => {
    if (offered.length > 0 && !offered.includes(draft.providerId)) {
      const next = offered[0];
      onDraft({ ...draft, providerId: next, modelId: providerInfo(next).defaultModelIdByslot[slot] });
    }
  });
  const lastProvider = useRef(draft.providerId);
  useEffect(() => {
    if (lastProvider.current === draft.providerId) return;
    lastProvider.current = draft.providerId;
    setCheck(null);
    setCustomChosen(false);
  }, [draft.providerId]);

  if (offered.length === 0) {
    return (
      <SetCard
        className="ai-slot-settings__slot"
        testId={`ai-slot-${slot}`}
        title={title}
        subtitle={subtitle}
        badge={<StatusBadge tone="warn">{T.needsKey}</StatusBadge>}
      >
        <p className="ai-slot-settings__notice">{slot === "embedder" ? T.needsKeyEmbedder : T.needsKeyClassifier}</p>
      </SetCard>
    );
  }

  const info = providerInfo(draft.providerId);
  const model = draft.modelId;
  const vetted = info.modelIdsByslot[slot];
  const unvetted = model.trim() !== "" && !isVetted(draft.providerId, slot, model);
  const custom = customChosen || unvetted;
  const badge = slotBadge(slot, draft, saved, keys);
  const change = (next: SlotDraft) => {
    setSavedFlag(false);
    onDraft(next);
  };
  const save = async () => {
    await run(async () => {
      const stored = await saveSlot(slot, draft);
      onSaved(stored);
      setSavedFlag(true);
    }, failureText);
  };
  const validate = async () => {
    setCheck("checking");
    setCheck(await checkModel(draft.providerId, model));
  };
  const selectId = `ai-slot-${slot}-model`;
  const checked = check !== null && check !== "checking" ? checkText(check, info.label, model.trim()) : null;

  return (
    <SetCard
      className="ai-slot-settings__slot"
      testId={`ai-slot-${slot}`}
      title={title}
      subtitle={subtitle}
      badge={
        <StatusBadge tone={badge.tone} testId={`ai-slot-${slot}-badge`}>
          {BADGE_TEXT[badge.text]}
        </StatusBadge>
      }
    >
      <div className="ai-slot-settings__grid">
        <SetField label={T.provider} htmlFor={`ai-slot-${slot}-provider`}>
          <select
            id={`ai-slot-${slot}-provider`}
            className="ai-slot-settings__select"
            value={draft.providerId}
            onChange={(e) => {
              const providerId = e.currentTarget.value as ProviderId;
              change({ ...draft, providerId, modelId: providerInfo(providerId).defaultModelIdByslot[slot] });
            }}
          >
            {offered.map((p) => (
              <option key={p} value={p}>
                {providerInfo(p).label}
              </option>
            ))}
          </select>
        </SetField>
        <SetField label={T.modelId} htmlFor={selectId} hint={slot === "classifier" ? T.modelHint : undefined}>
          <select
            id={selectId}
            className="ai-slot-settings__select"
            value={custom && slot === "classifier" && !unvetted ? CUSTOM_MODEL : model}
            onChange={(e) => {
              const value = e.currentTarget.value;
              if (value === CUSTOM_MODEL) {
                setCustomChosen(true);
                return;
              }
              setCustomChosen(false);
              setCheck(null);
              change({ ...draft, modelId: value });
            }}
          >
            {unvetted && <option value={model}>{model}</option>}
            {vetted.map((m) => (
              <option key={m} value={m}>
                {m}
              </option>
            ))}
            {slot === "classifier" && <option value={CUSTOM_MODEL}>{T.customModel}</option>}
          </select>
          {custom && (
            <div className="ai-slot-settings__custom">
              <input
                className="ai-slot-settings__input ai-slot-settings__input--mono"
                type="text"
                spellCheck={false}
                aria-label={`${title} ${T.modelId}`}
                placeholder={info.defaultModelIdByslot[slot]}
                value={model}
                onChange={(e) => {
                  setCheck(null);
                  change({ ...draft, modelId: e.currentTarget.value });
                }}
              />
              <SetButton variant="secondary" disabled={check === "checking" || model.trim() === ""} onClick={() => void validate()}>
                {check === "checking" ? T.checking : T.validate}
              </SetButton>
            </div>
          )}
          {checked !== null &&
            (checked.alert ? (
              <Alert testId={`ai-slot-${slot}-check`}>{checked.text}</Alert>
            ) : (
              <p className="ai-slot-settings__muted" data-testid={`ai-slot-${slot}-check`}>
                {checked.text}
              </p>
            ))}
        </SetField>
      </div>
      {showsBaseUrl(draft) && <BaseUrlLine draft={draft} />}
      <div className="ai-slot-settings__actions ai-slot-settings__actions--end">
        {savedFlag && !draftDiffers(draft, saved) && (
          <span className="ai-slot-settings__saved">
            <Icon name="check" size={12} />
            {T.saved}
          </span>
        )}
        <SetButton
          variant="primary"
          disabled={saving || model.trim() === "" || !draftDiffers(draft, saved)}
          onClick={() => void save()}
          testId={`ai-slot-${slot}-save`}
        >
          {saving ? T.saving : T.save}
        </SetButton>
      </div>
      {error !== null && <Alert>{error}</Alert>}
    </SetCard>
  );
}
