// The Workspace section of Settings: which folder holds the open graph, the folders used before,
// a new location, moving the workspace, and the export and imports that act on the whole graph.

import { useCallback, useEffect, useState } from "react";
import { TransfersCard, transfersOffered } from "./TransfersCard";
import { closeDatabase, openDatabase, switchWorkspace } from "../../db/database";
import {
  checkDbExistsAtPath,
  getDataSourceConfig,
  moveDataSource,
  pickWorkspaceFolder,
  removeKnownDataSource,
  type DataSourceConfig,
} from "../../host/workspace";
import { Icon, SetButton, SetCard, SetField, SetHairline, SetSection, StatusBadge } from "../../kit";
import { eyebrowOf, sectionElementId } from "../../app/sections";
import { WORKSPACE_TEXTS as T } from "./texts";
import "./workspace-section.css";
import { errorText } from "../../ipc";

export type Pending =
  | { kind: "choose"; path: string; dbExists: boolean }
  | { kind: "move"; destination: string }
  | { kind: "switch"; path: string };


function Confirmation({
  pending,
  active,
  applying,
  error,
  onCancel,
  onConfirm,
}: {
  pending: Pending;
  active: string | null;
  applying: boolean;
  error: string | null;
  onCancel: () => void;
  onConfirm: () => void;
}) {
  const rows: [string, string][] =
    pending.kind === "move" ? [[T.from, active ?? ""], [T.to, pending.destination]] : [[T.folder, pending.path]];
  const { title, description, confirm } =
    pending.kind === "move"
      ? { title: T.moveTitle, description: T.moveDescription, confirm: T.moveConfirm }
      : pending.kind === "switch"
        ? { title: T.switchTitle, description: T.switchDescription, confirm: T.confirm }
        : {
            title: T.chooseTitle,
            description: pending.dbExists ? T.chooseExisting : T.chooseNew,
            confirm: T.confirm,
          };
  return (
    <SetCard title={title} testId="workspace-confirm">
      <dl className="workspace-confirm__rows">
        {rows.map(([label, path]) => (
          <div key={label} className="workspace-confirm__row">
            <dt>{label}</dt>
            <dd className="workspace-path">{path}</dd>
          </div>
        ))}
      </dl>
      {pending.kind === "choose" && (
        <div>
          <StatusBadge tone={pending.dbExists ? "warn" : "good"}>
            {pending.dbExists ? T.existingWorkspace : T.newWorkspace}
          </StatusBadge>
        </div>
      )}
      <p className="workspace-confirm__description">{description}</p>
      {error && (
        <p className="workspace-error" role="alert">
          {error}
        </p>
      )}
      <div className="workspace-confirm__actions">
        <SetButton variant="secondary" disabled={applying} onClick={onCancel}>
          {T.cancel}
        </SetButton>
        <SetButton variant="primary" disabled={applying} onClick={onConfirm} testId="workspace-confirm-button">
          {applying ? T.applying : confirm}
        </SetButton>
      </div>
    </SetCard>
  );
}

export function WorkspaceSection() {
  const [config, setConfig] = useState<DataSourceConfig | null>(null);
  const [pending, setPending] = useState<Pending | null>(null);
  const [applying, setApplying] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const readConfig = useCallback(async () => {
    try {
      setConfig(await getDataSourceConfig());
    } catch (e) {
      setError(errorText(e));
    }
  }, []);
  useEffect(() => {
    void readConfig();
  }, [readConfig]);

  const active = config?.activePath ?? null;

  const chooseLocation = async () => {
    setError(null);
    try {
      const path = await pickWorkspaceFolder();
      if (!path) return;
      setPending({ kind: "choose", path, dbExists: await checkDbExistsAtPath(path) });
    } catch (e) {
      setError(errorText(e));
    }
  };

  const startMove = async () => {
    setError(null);
    try {
      const destination = await pickWorkspaceFolder();
      if (!destination) return;
      if (await checkDbExistsAtPath(destination)) {
        setError(T.moveTargetTaken);
        return;
      }
      setPending({ kind: "move", destination });
    } catch (e) {
      setError(errorText(e));
    }
  };

  const remove = async (path: string) => {
    setError(null);
    try {
      await removeKnownDataSource(path);
    } catch (e) {
      setError(errorText(e));
    }
    await readConfig();
  };

  const apply = async () => {
    if (!pending) return;
    setApplying(true);
    setError(null);
    try {
      if (pending.kind === "move") {
        if (!active) throw new Error(T.noActive);
        await closeDatabase();
        try {
          await moveDataSource(active, pending.destination);
        } catch (e) {
          // The workspace stayed where it was: the page goes on working on it.
          await openDatabase();
          throw e;
        }
        await switchWorkspace(pending.destination);
      } else {
        await switchWorkspace(pending.path);
      }
    } catch (e) {
      setApplying(false);
      setError(errorText(e));
    }
  };

  const header = {
    id: sectionElementId("database"),
    eyebrow: eyebrowOf("database"),
    title: T.title,
    description: T.description,
    aside: <StatusBadge tone="good">{T.localOnly}</StatusBadge>,
  };

  if (!config)
    return (
      <SetSection {...header}>
        <SetCard>
          <p className="workspace-muted">{T.loading}</p>
        </SetCard>
      </SetSection>
    );

  if (pending)
    return (
      <SetSection {...header}>
        <Confirmation
          pending={pending}
          active={active}
          applying={applying}
          error={error}
          onCancel={() => {
            setPending(null);
            setError(null);
          }}
          onConfirm={() => void apply()}
        />
      </SetSection>
    );

  return (
    <SetSection {...header}>
      <SetCard testId="workspace-card">
        <SetField label={T.current}>
          <div className="workspace-current">
            <span className="workspace-path workspace-path--box" data-testid="workspace-current">
              {active ?? T.none}
            </span>
            {active && (
              <SetButton variant="secondary" icon="arrowRight" onClick={() => void startMove()}>
                {T.move}
              </SetButton>
            )}
          </div>
          {error && (
            <p className="workspace-error" role="alert">
              {error}
            </p>
          )}
        </SetField>
        {config.knownPaths.length > 0 && (
          <>
            <SetHairline />
            <SetField label={T.known}>
              <ul className="workspace-known" data-testid="workspace-known">
                {config.knownPaths.map((path) => {
                  const isActive = path === active;
                  return (
                    <li key={path} className="workspace-known__item">
                      <Icon name={isActive ? "check" : "circle"} size={13} className={isActive ? undefined : "workspace-dim"} />
                      <span className="workspace-path workspace-known__path" title={path}>
                        {path}
                      </span>
                      {isActive ? (
                        <StatusBadge tone="good">{T.active}</StatusBadge>
                      ) : (
                        <>
                          <SetButton variant="secondary" onClick={() => setPending({ kind: "switch", path })}>
                            {T.switch}
                          </SetButton>
                          <SetButton variant="ghost" icon="x" aria-label={T.remove} title={T.remove} onClick={() => void remove(path)} />
                        </>
                      )}
                    </li>
                  );
                })}
              </ul>
            </SetField>
          </>
        )}
        <SetButton variant="secondary" secondaryVariant="dashed" icon="plus" onClick={() => void chooseLocation()}>
          {T.chooseNewLocation}
        </SetButton>
      </SetCard>
      {transfersOffered() && <TransfersCard />}
    </SetSection>
  );
}
