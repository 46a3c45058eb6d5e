// The home overview (block `home-overview`): the workspace in four figures, the capture
// shortcut, and the pager through capture sessions.

import { Fragment } from "react";
import { useMinuteClock } from "./clock";
import { Icon } from "../kit/Icon";
import { LogoMark } from "../kit/LogoMark";
import { relativeTime } from "../kit/relativeTime";
import { KeyCaps } from "./KeyCaps";
import { sessionDateText, type CaptureSession, type HomeStats } from "./listing";
import { TEXTS } from "./texts";
import "./home-overview.css";

export interface HomeOverviewProps {
  stats: HomeStats;
  captureShortcut: string | null;
  sessions: readonly CaptureSession[];
  /** Number of sessions, when `sessions` holds only the latest ones. */
  sessionCount?: number;
  /** 0 = the latest session. */
  sessionIndex: number;
  onSessionIndex: (index: number) => void;
}

export function HomeOverview({ stats, captureShortcut, sessions, sessionCount, sessionIndex, onSessionIndex }: HomeOverviewProps) {
  const count = sessionCount ?? sessions.length;
  const now = useMinuteClock();
  const figures: [string, number][] = [
    [TEXTS.stats.memos, stats.memos],
    [TEXTS.stats.tags, stats.tags],
    [TEXTS.stats.links, stats.links],
    [TEXTS.stats.places, stats.places],
  ];
  const session = sessions[sessionIndex];
  const oldest = sessionIndex >= count - 1;
  const latest = sessionIndex === 0;
  return (
    <section className="home-overview" data-testid="home-overview">
      <div className="home-overview__hero">
        <LogoMark size={60} forming />
        <div className="home-overview__stats">
          {figures.map(([label, value], i) => (
            <Fragment key={label}>
              {i > 0 && <span className="home-overview__divider" aria-hidden="true" />}
              <div className="home-overview__stat">
                <span className="home-overview__value">{value.toLocaleString("en-US")}</span>
                <span className="home-overview__label">{label}</span>
              </div>
            </Fragment>
          ))}
        </div>
        {captureShortcut && (
          <p className="home-overview__capture">
            {TEXTS.captureAnythingWith} <KeyCaps accelerator={captureShortcut} />
          </p>
        )}
      </div>
      {session && (
        <nav className="home-overview__sessions" aria-label="Capture sessions">
          <button
            type="button"
            className="home-overview__nav"
            aria-label={TEXTS.earlierCapture}
            title={TEXTS.earlierCapture}
            disabled={oldest}
            onClick={() => onSessionIndex(sessionIndex + 1)}
          >
            <Icon name="chevron-left" size={14} />
          </button>
          <span className="home-overview__pill" data-testid="session-pill">
            <span>
              {latest
                ? TEXTS.latestCapture + relativeTime(session.at, now)
                : TEXTS.captureSession + sessionDateText(session.at)}
            </span>
            <span className="home-overview__position">
              {sessionIndex + 1} / {count}
            </span>
          </span>
          <button
            type="button"
            className="home-overview__nav"
            aria-label={TEXTS.laterCapture}
            title={TEXTS.laterCapture}
            disabled={latest}
            onClick={() => onSessionIndex(sessionIndex - 1)}
          >
            <Icon name="chevron-right" size={14} />
          </button>
          {!latest && (
            <button type="button" className="home-overview__latest" onClick={() => onSessionIndex(0)}>
              {TEXTS.jumpToLatest}
            </button>
          )}
        </nav>
      )}
    </section>
  );
}
