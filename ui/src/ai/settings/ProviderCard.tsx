// A provider's card in the AI providers section: its key, kept in the keyring (or OpenRouter's
// one-click sign-in), and OpenRouter's credit.

import { useCallback, useEffect, useState } from "react";
import { showFailure } from "../../app/action";
import { Icon, SetButton, SetCard, SetField, StatusBadge, useBusyAction } from "../../kit";
import { providerInfo, type ProviderId } from "../../services/ai/catalogue";
import {
  clearProviderKey,
  connectOpenRouter,
  openCreditsPage,
  probeCredit,
  readProviderKey,
  saveProviderKey,
  type CreditStatusView,
} from "./aiSettings";
import { Alert, failureText } from "./sectionParts";
import { AI_TEXTS as T } from "./texts";

export interface ProviderCardProps {
  providerId: ProviderId;
  hasKey: boolean;
  onKeyChange: (has: boolean) => void;
  /** After one-click connect: slots may have been configured, so everything is read again. */
  onReload: () => void;
}

export function ProviderCard({ providerId, hasKey, onKeyChange, onReload }: ProviderCardProps) {
  const info = providerInfo(providerId);
  const isOpenRouter = providerId === "openrouter";
  const [replacing, setReplacing] = useState(!hasKey);
  const [manual, setManual] = useState(!isOpenRouter);
  const [typed, setTyped] = useState("");
  const { busy: saving, error, setError, run } = useBusyAction();
  const [connecting, setConnecting] = useState(false);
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
    await run(async () => {
      const key = typed.trim();
      await saveProviderKey(providerId, typed);
      setTyped("");
      setReplacing(false);
      onKeyChange(true);
      if (isOpenRouter) setCredit((await probeCredit(key)).status);
    }, failureText);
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
