import { useRef, useState, type DragEvent, type KeyboardEvent } from "react";
import { createPortal } from "react-dom";
import { Icon } from "../../kit";
import { byteSizeText } from "../detailText";
import type { ImageRow } from "../../app/ports";
import { poolImageAddress } from "../../kit/imageUrl";
import { useEscape } from "../../app/keys";
import { DETAIL } from "../texts";
import "./cover.css";

export interface CoverProps {
  cover: ImageRow | null;
  /** Covers of hidden memos are shown only. */
  readOnly: boolean;
  onChoose: (file: File) => void;
  onRemove: () => void;
  onView: () => void;
}

function firstImageFile(e: DragEvent): File | null {
  const files = Array.from(e.dataTransfer.files);
  return files.find((f) => f.type.startsWith("image/") || /\.(png|jpe?g|gif|webp|avif|svg)$/i.test(f.name)) ?? files[0] ?? null;
}

function useDropTarget(onFile: (file: File) => void, enabled: boolean) {
  const [over, setOver] = useState(false);
  const hasFiles = (e: DragEvent) => Array.from(e.dataTransfer.types).includes("Files");
  return {
    over,
    handlers: enabled
      ? {
          onDragOver: (e: DragEvent) => {
            if (!hasFiles(e)) return;
            e.preventDefault();
            e.dataTransfer.dropEffect = "copy";
            setOver(true);
          },
          onDragLeave: () => setOver(false),
          onDrop: (e: DragEvent) => {
            if (!hasFiles(e)) return;
            e.preventDefault();
            setOver(false);
            const file = firstImageFile(e);
            if (file) onFile(file);
          },
        }
      : {},
  };
}

/** A hidden file chooser for images and the function that opens it. */
function useImageChooser(onChoose: (file: File) => void) {
  const input = useRef<HTMLInputElement>(null);
  const element = (
    <input
      ref={input}
      type="file"
      accept="image/*"
      hidden
      data-testid="cover-file-input"
      onChange={(e) => {
        const file = e.target.files?.[0];
        e.target.value = "";
        if (file) onChoose(file);
      }}
    />
  );
  return { element, open: () => input.current?.click() };
}

/** The cover at the top of the main column. */
export function CoverMain({ cover, readOnly, onChoose, onRemove, onView }: CoverProps) {
  const chooser = useImageChooser(onChoose);
  const drop = useDropTarget(onChoose, !readOnly);
  if (!cover) {
    if (readOnly) return null;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Enter" || e.key === " ") {
        e.preventDefault();
        chooser.open();
      }
    };
    return (
      <div
        className={`node-detail__cover-stub${drop.over ? " node-detail__cover-stub--drag" : ""}`}
        role="button"
        tabIndex={0}
        onClick={chooser.open}
        onKeyDown={onKey}
        {...drop.handlers}
      >
        <Icon name="image" size={15} />
        {DETAIL.addCoverImage}
        {chooser.element}
      </div>
    );
  }
  return (
    <div className={`node-detail__cover${drop.over ? " node-detail__cover--drag" : ""}`} {...drop.handlers}>
      <button type="button" className="node-detail__cover-button" aria-label={DETAIL.viewCover} title={DETAIL.viewFullSize} onClick={onView}>
        <img className="node-detail__cover-image" src={poolImageAddress(cover.hash, cover.ext)} alt="" />
      </button>
      {!readOnly && (
        <div className="node-detail__cover-actions">
          <button type="button" className="node-detail__chip-button" onClick={chooser.open}>
            {DETAIL.replaceCover}
          </button>
          <button type="button" className="node-detail__chip-button" onClick={onRemove}>
            {DETAIL.removeCover}
          </button>
          {chooser.element}
        </div>
      )}
    </div>
  );
}

/** The aside's "Cover": preview with name, dimensions and size, or the stub. */
export function CoverAside({ cover, readOnly, onChoose, onRemove, onView }: CoverProps) {
  const chooser = useImageChooser(onChoose);
  const [size, setSize] = useState<{ w: number; h: number } | null>(null);
  return (
    <div className="node-detail__aside-block">
      <div className="kit-eyebrow node-detail__eyebrow">{DETAIL.cover}</div>
      {cover ? (
        <>
          <button type="button" className="node-detail__cover-preview" title={DETAIL.viewFullSize} onClick={onView}>
            <img
              src={poolImageAddress(cover.hash, cover.ext)}
              alt=""
              onLoad={(e) => setSize({ w: e.currentTarget.naturalWidth, h: e.currentTarget.naturalHeight })}
            />
            <span className="node-detail__cover-meta">
              <span className="node-detail__cover-name">cover.{cover.ext}</span>
              <span className="node-detail__cover-size">
                {size ? `${size.w}×${size.h} · ` : ""}
                {byteSizeText(cover.byteSize)}
              </span>
            </span>
          </button>
          {!readOnly && (
            <div className="node-detail__aside-buttons">
              <button type="button" className="node-detail__chip-button" onClick={chooser.open}>
                {DETAIL.replaceCover}
              </button>
              <button type="button" className="node-detail__chip-button" onClick={onRemove}>
                {DETAIL.removeCover}
              </button>
            </div>
          )}
        </>
      ) : readOnly ? null : (
        <button type="button" className="node-detail__stub" onClick={chooser.open}>
          <Icon name="image" size={13} />
          {DETAIL.addCover}
        </button>
      )}
      {chooser.element}
    </div>
  );
}

/** The cover at full size; a click outside the image, the close button or Escape closes it. */
export function CoverLightbox({ cover, onClose }: { cover: ImageRow; onClose: () => void }) {
  useEscape(true, onClose);
  return createPortal(
    <div className="node-detail__lightbox" role="dialog" aria-label={DETAIL.coverDialog} onClick={(e) => e.target === e.currentTarget && onClose()}>
      <img className="node-detail__lightbox-image" src={poolImageAddress(cover.hash, cover.ext)} alt="" />
      <button type="button" className="node-detail__lightbox-close" aria-label={DETAIL.closeCover} onClick={onClose}>
        <Icon name="x" size={16} />
      </button>
    </div>,
    document.body,
  );
}
