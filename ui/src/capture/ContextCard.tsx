// The compact view of a captured context: a tile (picture or glyph) beside a text column.
// Everything here is rendered as React text nodes, so markup in a page's title stays text.

import { useState, type CSSProperties } from "react";
import { Icon } from "../kit";
import type { Glyph, Presentation } from "../kit/captured/presentation";

function GlyphArt({ glyph }: { glyph: Glyph }) {
  switch (glyph) {
    case "play":
      return (
        <svg width={50} height={50} viewBox="0 0 24 24" aria-hidden="true">
          <path d="M8 5.5v13l11-6.5z" fill="currentColor" />
        </svg>
      );
    case "x":
      return (
        <svg width={44} height={44} viewBox="0 0 24 24" aria-hidden="true">
          <path d="M4 3.5h4.6l4.1 5.6 4.8-5.6h2.3l-6.1 7.1 6.8 9.9h-4.6l-4.5-6.2-5.3 6.2H3.8l6.6-7.7z" fill="currentColor" />
        </svg>
      );
    case "disc":
      return (
        <svg width={50} height={50} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={1.6} aria-hidden="true">
          <circle cx={12} cy={12} r={9} />
          <circle cx={12} cy={12} r={3} />
        </svg>
      );
    case "envelope":
      return (
        <svg width={48} height={48} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={1.6} strokeLinejoin="round" aria-hidden="true">
          <rect x={3} y={5.5} width={18} height={13} rx={2} />
          <path d="M3.5 7l8.5 6 8.5-6" />
        </svg>
      );
    case "note":
      return <Icon name="memo" size={50} strokeWidth={1.6} />;
    case "self":
      return <Icon name="pen" size={50} strokeWidth={1.6} />;
    default:
      return <Icon name={glyph} size={50} strokeWidth={1.6} />;
  }
}

// A command-line flag in an instruction ("--remote-debugging-port=9222") is kept on one line:
// broken at its own hyphens it no longer reads as something to type.
function unbrokenFlags(text: string) {
  return text.split(/(--[A-Za-z0-9-]+(?:=[A-Za-z0-9]+)?)/).map((part, i) =>
    i % 2 === 1 ? (
      <span key={i} className="capture-warn__flag">
        {part}
      </span>
    ) : (
      part
    ),
  );
}

export function ContextCard({ presentation: p }: { presentation: Presentation }) {
  const style = { "--cap-accent": p.accent, "--cap-hue": p.hue } as CSSProperties;
  // A picture that does not load leaves the kind's glyph, not the broken-image icon.
  const [brokenImage, setBrokenImage] = useState<string | null>(null);
  return (
    <div className="capture-body" style={style} data-testid="capture-card" data-tone={p.tone}>
      {p.image !== null && p.image !== brokenImage ? (
        <div className="capture-tile capture-tile--image">
          <img
            src={p.image}
            alt=""
            data-testid="capture-media-image"
            referrerPolicy="no-referrer"
            onError={() => setBrokenImage(p.image)}
          />
          {p.imageLabel !== null && <span className="capture-tile__caption">{p.imageLabel}</span>}
        </div>
      ) : (
        <div className="capture-tile capture-tile--glyph" data-testid="capture-glyph" data-glyph={p.glyph}>
          <GlyphArt glyph={p.glyph} />
        </div>
      )}
      <div className="capture-text">
        {(p.extractor !== null || p.app !== null) && (
          <div className="capture-meta">
            {p.extractor !== null && <span className="capture-pill" data-testid="capture-pill">{p.extractor}</span>}
            {p.app !== null && <span className="capture-app" data-testid="capture-app">{p.app}</span>}
          </div>
        )}
        <div className={p.tone === "error" ? "capture-title capture-title--error" : "capture-title"} data-testid={p.titleTestId} title={p.title}>
          {p.title}
        </div>
        {p.subtitle !== null && (
          <div className="capture-subtitle" data-testid={p.subtitle.testId ?? "capture-subtitle"} title={p.subtitle.text}>
            {p.subtitle.text}
          </div>
        )}
        {p.warning !== null ? (
          <div
            className={p.warningLines === 2 ? "capture-warn capture-warn--two-lines" : "capture-warn"}
            data-testid="capture-warning"
            title={p.warning}
          >
            <Icon name="alert" size={12} />
            <span className="capture-warn__text">{p.warningLines === 2 ? unbrokenFlags(p.warning) : p.warning}</span>
          </div>
        ) : (
          p.chips.length > 0 && (
            <div className="capture-chips">
              {p.chips.map((chip, i) => (
                <span key={i} className="capture-chip" data-testid={chip.testId ?? "capture-chip"}>
                  {chip.label}
                </span>
              ))}
            </div>
          )
        )}
      </div>
    </div>
  );
}
