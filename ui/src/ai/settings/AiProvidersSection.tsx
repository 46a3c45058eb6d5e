// The settings section "AI providers": a key per provider (or OpenRouter's one-click sign-in)
// and the provider and model of the classifier and embedder slots. The setup steps show the
// same section without its heading and learn from it whether both slots are ready.

import { useCallback, useEffect, useRef, useState } from "react";
import { ValidationException } from "../../core/errors";
import { showFailure } from "../../app/action";
import { failureMessage } from "../../ipc";
import { Icon, SetButton, SetCard, SetField, SetSection, StatusBadge } from "../../kit";
import { sectionElementId } from "../../app/settingsSections";
import { PROVIDERS, providerInfo, type ProviderId, type SlotName } from "../../services/ai/catalogue";
import { confirmBaseUrl, confirmedBaseUrls } from "../endpoints";
import {
  checkModel,
  clearProviderKey,
  connectOpenRouter,
  draftDiffers,
  isVetted,
  loadAiSettings,
  offeredProviders,
  openCreditsPage,
  probeCredit,
  readiness,
  readProviderKey,
  saveProviderKey,
  saveSlot,
  showsBaseUrl,
  slotBadge,
  slotDraftOf,
  type CreditStatusView,
  type KeyState,
  type ModelCheck,
  type Readiness,
  type SlotDraft,
} from "./aiSettings";
import { AI_TEXTS as T, CUSTOM_MODEL } from "./texts";
import "./ai-settings.css";

export interface AiProvidersSectionProps {
  /** The setup steps embed the section without its heading. */
  hideHeading?: boolean;
  onReadyChange?: (ready: Readiness) => void;
}

function failureText(error: unknown): string {
  if (error instanceof ValidationException && error.issues.length > 0) return error.issues.map((i) => i.message).join(", ");
  return failureMessage(error, T.somethingWrong);
}

function Alert({ children, testId }: { children: React.ReactNode; testId?: string }) {
  return (
    <p className="ai-slot-settings__alert" role="alert" data-testid={testId}>
      <Icon name="alert" size={13} />
      <span>{children}</span>
    </p>
  );
}

// ---------------------------------------------------------------------------------------------
// Provider card

interface ProviderCardProps {
  providerId: ProviderId;
  hasKey: boolean;
  onKeyChange: (has: boolean) => void;
  /** After one-click connect: slots may have been configured, so everything is read again. */
  onReload: () => void;
}

function ProviderCard({ providerId, hasKey, onKeyChange, onReload }: ProviderCardProps) {
  const info = providerInfo(providerId);
  const isOpenRouter = providerId === "openrouter";
  const [replacing, setReplacing] = useState(!hasKey);
  const [manual, setManual] = useState(!isOpenRouter);
  const [typed, setTyped] = useState("");
  const [saving, setSaving] = useState(false);
  const [connecting, setConnecting] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [credit, setCredit] = useState<CreditStatusView | null>(null);
  const embeds = info.defaultModelIdByslot.embedder !== "";

  const probe = useCallback(async () => {
    const key = await readProviderKey("openrouter").catch(() => null);
    if (!key) return;
    setCredit((await probeCredit(key)).status);
  }, []);

  // OpenRouter's credit: once when the card first shows with a key, and again on each return
  // to the window while the account has none.
  useEffect(() => {
    if (isOpenRouter && hasKey && credit === null) void probe();
  }, [isOpenRouter, hasKey, credit, probe]);
  useEffect(() => {
    if (!isOpenRouter || !hasKey || credit !== "no_credit") return;
    const onFocus = () => void probe();
    window.addEventListener("focus", onFocus);
    return () => window.removeEventListener("focus", onFocus);
  }, [isOpenRouter, hasKey, credit, probe]);

  const save = async () => {
    setSaving(true);
    setError(null);
    try {
      const key = typed.trim();
      await saveProviderKey(providerId, typed);
      setTyped("");
      setReplacing(false);
      onKeyChange(true);
      if (isOpenRouter) setCredit((await probeCredit(key)).status);
    } catch (e) {
      setError(failureText(e));
    } finally {
      setSaving(false);
    }
  };

  const clear = async () => {
    setError(null);
    try {
      await clearProviderKey(providerId);
      setReplacing(true);
      setCredit(null);
      onKeyChange(false);
    } catch (e) {
      setError(failureText(e));
    }
  };

  const connect = async () => {
    setConnecting(true);
    setError(null);
    try {
      const result = await connectOpenRouter();
      setReplacing(false);
      setCredit(result.creditStatus);
      onKeyChange(true);
      onReload();
    } catch (e) {
      setError(failureText(e));
    } finally {
      setConnecting(false);
    }
  };

  let field: React.ReactNode;
  if (hasKey && !replacing) {
    field = (
      <div className="ai-slot-settings__stored">
        <Icon name="check" size={13} className="ai-slot-settings__stored-check" />
        <span>{T.configured}</span>
        <span className="ai-slot-settings__muted">{T.keyring}</span>
        <span className="ai-slot-settings__spacer" />
        <SetButton
          variant="ghost"
          onClick={() => {
            setReplacing(true);
            setTyped("");
            if (isOpenRouter) setManual(false);
          }}
        >
          {T.replace}
        </SetButton>
        <SetButton variant="ghost" onClick={() => void clear()}>
          {T.clear}
        </SetButton>
      </div>
    );
  } else if (isOpenRouter && !manual) {
    field = (
      <div className="ai-slot-settings__oneclick">
        <p className="ai-slot-settings__muted">{T.oneClickLead}</p>
        <div className="ai-slot-settings__actions">
          <SetButton variant="primary" icon="externalLink" disabled={connecting} onClick={() => void connect()}>
            {connecting ? T.connecting : T.connectOpenRouter}
          </SetButton>
          <SetButton variant="ghost" onClick={() => setManual(true)}>
            {T.enterManually}
          </SetButton>
          {hasKey && (
            <SetButton variant="ghost" onClick={() => setReplacing(false)}>
              {T.cancel}
            </SetButton>
          )}
        </div>
      </div>
    );
  } else {
    const inputId = `ai-key-${providerId}`;
    field = (
      <form
        className="ai-slot-settings__key-entry"
        onSubmit={(e) => {
          e.preventDefault();
          if (!saving && typed.trim() !== "") void save();
        }}
      >
        <input
          id={inputId}
          className="ai-slot-settings__input ai-slot-settings__input--mono"
          type="password"
          autoComplete="new-password"
          spellCheck={false}
          aria-label={`${info.label} ${T.apiKey}`}
          placeholder={hasKey ? T.replacePlaceholder : info.keyPlaceholder}
          value={typed}
          onChange={(e) => setTyped(e.currentTarget.value)}
        />
        <SetButton type="submit" variant="primary" disabled={saving || typed.trim() === ""}>
          {saving ? T.saving : T.save}
        </SetButton>
        {isOpenRouter && (
          <SetButton variant="ghost" onClick={() => setManual(false)}>
            {T.useOneClick}
          </SetButton>
        )}
        {hasKey && (
          <SetButton variant="ghost" onClick={() => setReplacing(false)}>
            {T.cancel}
          </SetButton>
        )}
      </form>
    );
  }

  return (
    <SetCard
      className="ai-slot-settings__provider"
      testId={`ai-provider-${providerId}`}
      title={info.label}
      subtitle={T.providerSubtitle(info.label, embeds)}
      badge={<StatusBadge tone={hasKey ? "good" : "warn"}>{hasKey ? T.keySet : T.noKey}</StatusBadge>}
    >
      <SetField label={T.apiKey} htmlFor={`ai-key-${providerId}`}>
        {field}
      </SetField>
      {isOpenRouter && hasKey && credit === "unrecognized" && <Alert testId="openrouter-credit">{T.creditUnrecognized}</Alert>}
      {isOpenRouter && hasKey && credit === "unknown" && (
        <p className="ai-slot-settings__notice" data-testid="openrouter-credit">
          {T.creditUnknown}{" "}
          <button type="button" className="ai-slot-settings__link" onClick={() => void probe()}>
            {T.checkAgain}
          </button>
        </p>
      )}
      {isOpenRouter && hasKey && credit === "no_credit" && (
        <div className="ai-slot-settings__notice ai-slot-settings__notice--warn" data-testid="openrouter-credit">
          <p>{T.noCredit}</p>
          <div className="ai-slot-settings__actions">
            <SetButton variant="primary" onClick={() => void openCreditsPage().catch((e: unknown) => showFailure(e, T.openCreditsFailed))}>
              {T.addCredit}
            </SetButton>
            <SetButton variant="ghost" onClick={() => void probe()}>
              {T.checkAgain}
            </SetButton>
          </div>
        </div>
      )}
      {error !== null && <Alert>{error}</Alert>}
    </SetCard>
  );
}

// ---------------------------------------------------------------------------------------------
// Slot card

interface SlotCardProps {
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
  useEffect(() => {
    let live = true;
    setConfirmed(null);
    confirmedBaseUrls(draft.providerId).then(
      (list) => live && setConfirmed(list.includes(url.replace(/\/+$/, ""))),
      () => live && setConfirmed(false),
    );
    return () => {
      live = false;
    };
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

function SlotCard({ slot, keys, draft, saved, onDraft, onSaved }: SlotCardProps) {
  const [saving, setSaving] = useState(false);
  const [savedFlag, setSavedFlag] = useState(false);
  const [customChosen, setCustomChosen] = useState(false);
  const [error, setError] = useState<string | null>(null);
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
    setSaving(true);
    setError(null);
    try {
      const stored = await saveSlot(slot, draft);
      onSaved(stored);
      setSavedFlag(true);
    } catch (e) {
      setError(failureText(e));
    } finally {
      setSaving(false);
    }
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

// ---------------------------------------------------------------------------------------------
// The section

interface SectionState {
  keys: KeyState;
  saved: Record<SlotName, SlotDraft | null>;
  drafts: Record<SlotName, SlotDraft>;
}

export function AiProvidersSection({ hideHeading = false, onReadyChange }: AiProvidersSectionProps) {
  const [state, setState] = useState<SectionState | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [generation, setGeneration] = useState(0);

  useEffect(() => {
    let live = true;
    loadAiSettings().then(
      ({ keys, saved }) =>
        live &&
        setState({
          keys,
          saved,
          drafts: { classifier: saved.classifier ?? slotDraftOf(null, "classifier"), embedder: saved.embedder ?? slotDraftOf(null, "embedder") },
        }),
      (e) => live && setLoadError(failureText(e)),
    );
    return () => {
      live = false;
    };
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
