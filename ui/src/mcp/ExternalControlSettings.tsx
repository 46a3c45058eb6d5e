// The settings section "External control (MCP)": whether the local server runs, on which port,
// whether agents write directly, the access token, and how to point a client at the server.

import { useEffect, useRef, useState, type ReactNode } from "react";
import { Icon, StatusBadge, settingsBadgeTone, useStore, type SettingsBadgeColor, useLiveEffect, useBusyAction } from "../kit";
import { SetButton, SetField, SetSection, SetToggle } from "../kit/SettingsKit";
import { copyText, mcpAddress, mcpCliCommand, mcpClientConfig } from "./clientConfig";
import {
  clearMcpToken,
  initMcpBridge,
  isValidPort,
  MAX_MCP_PORT,
  mcpState,
  MIN_MCP_PORT,
  readMcpToken,
  rotateMcpToken,
  setMcpDirectWrite,
  setMcpEnabled,
  setMcpPort,
  type McpState,
} from "./mcpSettings";
import { sectionElementId } from "../app/sections";
import { SECTION } from "./texts";
import "./external-control-settings.css";
import { failureMessage } from "../ipc";

export const COPIED_MS = 1_500;

export function mcpBadge(state: McpState): { color: SettingsBadgeColor; text: string } {
  if (!state.enabled) return { color: "orange", text: SECTION.disabled };
  if (state.running) return { color: "green", text: SECTION.running };
  if (!state.hasToken) return { color: "red", text: SECTION.notRunningBecause(SECTION.missingToken) };
  return { color: "red", text: state.lastError ? SECTION.notRunningBecause(state.lastError) : SECTION.notRunning };
}

function failureText(error: unknown): string {
  return failureMessage(error, SECTION.unexpected);
}

function CopyButton({ value, label, testId }: { value: string; label: string; testId: string }) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => void (timer.current && clearTimeout(timer.current)), []);
  const copy = async () => {
    try {
      await copyText(value);
    } catch {
      return;
    }
    setCopied(true);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => setCopied(false), COPIED_MS);
  };
  return (
    <SetButton variant="ghost" icon={copied ? "check" : "copy"} aria-label={label} testId={testId} onClick={() => void copy()}>
      {copied ? SECTION.copied : SECTION.copy}
    </SetButton>
  );
}

/** A titled preformatted text with its copy button. */
function CopyBlock(props: { title: string; value: string; copyLabel: string; copyTestId: string; testId: string }) {
  return (
    <>
      <div className="external-control-settings__snippet-head">
        <span>{props.title}</span>
        <CopyButton value={props.value} label={props.copyLabel} testId={props.copyTestId} />
      </div>
      <pre className="external-control-settings__pre" data-testid={props.testId}>
        {props.value}
      </pre>
    </>
  );
}

function SwitchRow(props: { title: string; hint: ReactNode; checked: boolean; disabled: boolean; onChange: () => void; extra?: ReactNode }) {
  return (
    <div className="external-control-settings__switch">
      <SetToggle checked={props.checked} disabled={props.disabled} label={props.title} onChange={props.onChange} />
      <div className="external-control-settings__switch-text">
        <div className="external-control-settings__switch-title">
          {props.title}
          {props.extra}
        </div>
        <div className="external-control-settings__switch-hint">{props.hint}</div>
      </div>
    </div>
  );
}

export function ExternalControlSettings() {
  const state = useStore(mcpState);
  const [portText, setPortText] = useState(String(state.port));
  const [token, setToken] = useState<string | null>(null);
  const { busy, error, setError, run } = useBusyAction();
  // A refused or failed port is told beside the field, not at the foot of a long section.
  const [portError, setPortError] = useState<string | null>(null);
  const errorLine = useRef<HTMLParagraphElement>(null);
  useEffect(() => errorLine.current?.scrollIntoView?.({ block: "nearest" }), [error]);

  useEffect(() => void initMcpBridge(), []);
  useEffect(() => setPortText(String(state.port)), [state.port]);
  useLiveEffect((live) => {
    if (!state.hasToken) {
      setToken(null);
      return;
    }
    void readMcpToken().then((stored) => live() && setToken((shown) => shown ?? stored));
  }, [state.hasToken]);

  const act = (work: () => Promise<void>, showError?: (text: string) => void) =>
    run(
      async () => {
        setPortError(null);
        await work();
      },
      (e) => {
        if (!showError) return failureText(e);
        showError(failureText(e));
        return null;
      },
    );

  const toggleEnabled = () =>
    act(async () => {
      const on = !state.enabled;
      if (on && !state.hasToken) setToken(await rotateMcpToken());
      await setMcpEnabled(on);
    });
  const savePort = () => {
    const value = Number(portText);
    if (portText.trim() === "" || !isValidPort(value)) {
      setError(null);
      setPortError(SECTION.portInvalid);
      return;
    }
    void act(() => setMcpPort(value), setPortError);
  };
  const generate = () => act(async () => setToken(await rotateMcpToken()));
  const clear = () =>
    act(async () => {
      await clearMcpToken();
      setToken(null);
    });

  const badge = mcpBadge(state);
  const address = mcpAddress(state.port);
  const config = mcpClientConfig(state.port, token);
  const command = mcpCliCommand(state.port, token);

  return (
    <SetSection
      id={sectionElementId("mcp")}
      className="external-control-settings"
      eyebrow={SECTION.eyebrow}
      title={SECTION.title}
      description={SECTION.lead}
      aside={
        <StatusBadge tone={settingsBadgeTone(badge.color)} testId="mcp-status">
          {badge.text}
        </StatusBadge>
      }
    >
      <SwitchRow title={SECTION.enable} hint={SECTION.enableHint} checked={state.enabled} disabled={busy} onChange={() => void toggleEnabled()} />
      <SwitchRow
        title={SECTION.directWrite}
        hint={
          <>
            {SECTION.directHintBefore}
            <b>{SECTION.directHintBold}</b>
            {SECTION.directHintAfter}
          </>
        }
        checked={state.directWrite}
        disabled={busy || !state.enabled}
        onChange={() => void act(() => setMcpDirectWrite(!state.directWrite))}
        extra={state.directWrite ? <StatusBadge tone={settingsBadgeTone("orange")}>{SECTION.reviewOff}</StatusBadge> : undefined}
      />

      <div className="external-control-settings__fields">
        <SetField label={SECTION.port} hint={SECTION.portHint} htmlFor="mcp-port">
          <div className="external-control-settings__port">
            <span className="set-number">
            <input
              id="mcp-port"
              className="set-number__input external-control-settings__port-input"
              type="number"
              min={MIN_MCP_PORT}
              max={MAX_MCP_PORT}
              aria-label={SECTION.portLabel}
              value={portText}
              disabled={busy}
              onChange={(e) => setPortText(e.currentTarget.value)}
              onKeyDown={(e) => {
                if (e.key === "Enter" && portText !== String(state.port) && !busy) savePort();
              }}
            />
            </span>
            <SetButton disabled={busy || portText === String(state.port)} onClick={savePort}>
              {SECTION.save}
            </SetButton>
          </div>
          {portError !== null && (
            <p className="external-control-settings__error external-control-settings__port-error" role="alert">
              {portError}
            </p>
          )}
        </SetField>
        <SetField
          label={SECTION.token}
          aside={!state.hasToken && token === null ? <span className="external-control-settings__required">{SECTION.required}</span> : undefined}
        >
          {token !== null ? (
            <div className="external-control-settings__token">
              <span className="external-control-settings__token-value" data-testid="mcp-token-value">
                {token}
              </span>
              <CopyButton value={token} label={SECTION.copyToken} testId="mcp-copy-token" />
              <span className="external-control-settings__divider" />
              <SetButton variant="ghost" disabled={busy} onClick={() => void generate()}>
                {SECTION.rotate}
              </SetButton>
              <span className="external-control-settings__divider" />
              <SetButton variant="ghost" disabled={busy} onClick={() => void clear()}>
                {SECTION.clear}
              </SetButton>
            </div>
          ) : state.hasToken ? (
            <div className="external-control-settings__token">{SECTION.loadingToken}</div>
          ) : (
            <div className="external-control-settings__no-token">
              <span className="external-control-settings__placeholder">{SECTION.noToken}</span>
              <SetButton icon="sparkle" disabled={busy} onClick={() => void generate()}>
                {SECTION.generate}
              </SetButton>
            </div>
          )}
        </SetField>
      </div>

      <div className="external-control-settings__connect">
        <div className="external-control-settings__connect-title">
          <Icon name="link" size={14} className="external-control-settings__connect-icon" />
          {SECTION.connectTitle}
        </div>
        <p className="external-control-settings__connect-lead">{SECTION.connectLead}</p>
        <div className="external-control-settings__fact">
          <span className="external-control-settings__fact-label">{SECTION.address}</span>
          <span className="external-control-settings__fact-value" data-testid="mcp-endpoint">
            {address}
          </span>
          <CopyButton value={address} label={SECTION.copyAddress} testId="mcp-copy-endpoint" />
        </div>
        <div className="external-control-settings__fact">
          <span className="external-control-settings__fact-label">{SECTION.auth}</span>
          <span className="external-control-settings__fact-value">{SECTION.authValue}</span>
        </div>
      </div>

      <div className="external-control-settings__snippet">
        <CopyBlock title={SECTION.snippet} value={config} copyLabel={SECTION.copySnippet} copyTestId="mcp-copy-config" testId="mcp-config-json" />
        <p className="external-control-settings__note">
          {[SECTION.snippetNote, token !== null ? SECTION.tokenFilled : SECTION.tokenReplace, SECTION.loopbackNote].join(" ")}
        </p>
      </div>

      <details className="external-control-settings__cli">
        <summary className="external-control-settings__cli-summary">{SECTION.cliSummary}</summary>
        <CopyBlock title={SECTION.cliTitle} value={command} copyLabel={SECTION.copyCli} copyTestId="mcp-copy-claude" testId="mcp-claude-command" />
      </details>

      {error !== null && (
        <p ref={errorLine} className="external-control-settings__error" role="alert">
          {error}
        </p>
      )}
    </SetSection>
  );
}
