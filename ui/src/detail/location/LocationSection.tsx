import { useEffect, useRef, useState } from "react";
import type { LocationInput } from "../../services/node.service";
import { DETAIL } from "../texts";
import { LocationMap, type MapView } from "./LocationMap";
import "./location.css";

export const DEFAULT_CENTER = { lat: 48.8566, lng: 2.3522 };
export const DEFAULT_ZOOM = 3;
export const PLACE_ZOOM = 13;

export interface StoredPlace {
  label: string | null;
  lat: number;
  lng: number;
}

export interface LocationSectionProps {
  place: StoredPlace | null;
  onCommit: (location: LocationInput | null) => void;
}

/** Six decimals, clamped to the coordinate's range. */
export function cleanCoordinate(value: number, limit: number): number {
  const clamped = Math.min(limit, Math.max(-limit, value));
  return Math.round(clamped * 1e6) / 1e6;
}

interface Draft {
  label: string;
  lat: number;
  lng: number;
}

function draftOf(place: StoredPlace | null): Draft {
  return place ? { label: place.label ?? "", lat: place.lat, lng: place.lng } : { label: "", ...DEFAULT_CENTER };
}

/** Text of a coordinate field; an entry that is no number keeps the last good value. */
function CoordinateField({ label, value, limit, onChange }: { label: string; value: number; limit: number; onChange: (v: number) => void }) {
  const [text, setText] = useState(String(value));
  useEffect(() => {
    if (Number(text) !== value) setText(String(value));
    // eslint-disable-next-line react-hooks/exhaustive-deps -- only a change of the value from outside rewrites the text
  }, [value]);
  return (
    <label className="node-detail__location-field node-detail__location-field--coord">
      <span className="node-detail__location-label">{label}</span>
      <input
        type="number"
        step="any"
        min={-limit}
        max={limit}
        value={text}
        onChange={(e) => {
          setText(e.target.value);
          const n = Number(e.target.value);
          if (e.target.value.trim() !== "" && Number.isFinite(n)) onChange(cleanCoordinate(n, limit));
        }}
        onBlur={() => setText(String(value))}
      />
    </label>
  );
}

/** The "Location" section: a map with the memo's place, and its editor. */
export function LocationSection({ place, onCommit }: LocationSectionProps) {
  const [editing, setEditing] = useState(false);
  const [draft, setDraft] = useState<Draft>(() => draftOf(place));
  // Asks the map to jump: changes only when the view must move, not on each click.
  const [view, setView] = useState<MapView>(() => ({
    ...(place ?? DEFAULT_CENTER),
    zoom: place ? PLACE_ZOOM : DEFAULT_ZOOM,
    token: 0,
  }));
  const labelRef = useRef<HTMLInputElement>(null);

  // The local copy follows the stored place.
  const placeKey = place ? `${place.lat},${place.lng},${place.label ?? ""}` : "";
  useEffect(() => {
    setDraft(draftOf(place));
    setView((v) => ({ ...(place ?? DEFAULT_CENTER), zoom: place ? PLACE_ZOOM : DEFAULT_ZOOM, token: v.token + 1 }));
    // eslint-disable-next-line react-hooks/exhaustive-deps -- keyed by the place's content, not each new object of it
  }, [placeKey]);

  const startEditing = () => {
    setDraft(draftOf(place));
    if (!place) setView((v) => ({ ...DEFAULT_CENTER, zoom: DEFAULT_ZOOM, token: v.token + 1 }));
    setEditing(true);
  };

  useEffect(() => {
    if (editing) labelRef.current?.focus();
  }, [editing]);

  const finish = () => {
    setEditing(false);
    onCommit({ label: draft.label.trim() || null, lat: draft.lat, lng: draft.lng });
  };

  const cancel = () => {
    setEditing(false);
    setDraft(draftOf(place));
    setView((v) => ({ ...(place ?? DEFAULT_CENTER), zoom: place ? PLACE_ZOOM : DEFAULT_ZOOM, token: v.token + 1 }));
  };

  const movedFromDefault = draft.lat !== DEFAULT_CENTER.lat || draft.lng !== DEFAULT_CENTER.lng;
  const pin = editing ? (place || movedFromDefault ? draft : null) : place;

  return (
    <section className="node-detail__section node-detail__location" aria-label={DETAIL.sectionLocation}>
      <header className="node-detail__section-head">
        <h2 className="node-detail__section-title">{DETAIL.sectionLocation}</h2>
        <span className="node-detail__section-spacer" />
        {place && !editing && (
          <>
            <button type="button" className="node-detail__chip-button" onClick={startEditing}>
              {DETAIL.edit}
            </button>
            <button type="button" className="node-detail__chip-button" onClick={() => onCommit(null)}>
              {DETAIL.clear}
            </button>
          </>
        )}
      </header>

      {!place && !editing ? (
        <button type="button" className="node-detail__empty-stub" onClick={startEditing}>
          {DETAIL.noLocation}
        </button>
      ) : (
        <>
          <LocationMap
            view={view}
            pin={pin}
            onPick={
              editing
                ? (lat, lng) => setDraft((d) => ({ ...d, lat: cleanCoordinate(lat, 90), lng: cleanCoordinate(lng, 180) }))
                : undefined
            }
          />
          {!editing && place && (
            <p className="node-detail__location-text" data-testid="location-text">
              {place.label ?? `${place.lat}, ${place.lng}`}
            </p>
          )}
          {editing && (
            <div className="node-detail__location-editor">
              <label className="node-detail__location-field node-detail__location-field--label">
                <span className="node-detail__location-label">{DETAIL.labelField}</span>
                <input
                  ref={labelRef}
                  value={draft.label}
                  placeholder={DETAIL.labelPlaceholder}
                  onChange={(e) => setDraft((d) => ({ ...d, label: e.target.value }))}
                  onKeyDown={(e) => {
                    if (e.key === "Enter") {
                      e.preventDefault();
                      finish();
                    } else if (e.key === "Escape") {
                      e.preventDefault();
                      e.stopPropagation();
                      cancel();
                    }
                  }}
                />
              </label>
              <CoordinateField
                label={DETAIL.lat}
                value={draft.lat}
                limit={90}
                onChange={(lat) => {
                  setDraft((d) => ({ ...d, lat }));
                  setView((v) => ({ lat, lng: draft.lng, token: v.token + 1 }));
                }}
              />
              <CoordinateField
                label={DETAIL.lng}
                value={draft.lng}
                limit={180}
                onChange={(lng) => {
                  setDraft((d) => ({ ...d, lng }));
                  setView((v) => ({ lat: draft.lat, lng, token: v.token + 1 }));
                }}
              />
              <p className="node-detail__location-hint">{DETAIL.mapHint}</p>
              <div className="node-detail__location-buttons">
                <button type="button" className="node-detail__chip-button" onClick={cancel}>
                  {DETAIL.cancel}
                </button>
                <button type="button" className="node-detail__chip-button node-detail__chip-button--accent" onClick={finish}>
                  {DETAIL.done}
                </button>
              </div>
            </div>
          )}
        </>
      )}
    </section>
  );
}
