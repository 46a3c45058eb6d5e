import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ClipboardEvent, type DragEvent } from "react";
import { Icon } from "../../kit";
import { displayTokens } from "../../kit/accelerator";
import { images } from "../../app/ports";
import { showFailure } from "../../app/action";
import { openExternalUrl } from "../../host/shell";
import { imageExtension, unsupportedImageName } from "../../kit/imageFiles";
import { imageReference } from "../../kit/imageUrl";
import { useEscape, useKeyLayer } from "../../app/keys";
import { usePressOutside } from "../../kit/popover";
import { DETAIL, NOTE } from "../texts";
import { failureMessage } from "../../ipc";
import { OPENABLE_ADDRESS, renderNote } from "./markdown";
import { NoteSearchBar } from "./NoteSearchBar";
import { extractPassage, insertImageReference, type Extraction } from "./noteText";
import "./note.css";

export interface NoteEditorProps {
  note: string | null;
  hidden: boolean;
  /** The detail's save rule with the note (and re-embedding). */
  onCommit: (note: string | null) => void | Promise<void>;
  /** Failures of attaching, and of locating a passage: the detail's save error. */
  onError: (message: string) => void;
  /** Extraction of a passage; absent for hidden memos. */
  onExtract?: (extraction: Extraction) => void;
  /** A hidden memo's unsaved text across a lock: kept when the editor goes, offered when it comes back. */
  unsaved?: { keep(text: string): void; take(): string | null };
}

function isImageFile(file: File): boolean {
  return file.type.toLowerCase().startsWith("image/") || imageExtension({ name: file.name, type: "" }) !== null;
}

function hasFiles(e: DragEvent): boolean {
  return Array.from(e.dataTransfer.types).includes("Files");
}

const DONE_HINT = displayTokens("CommandOrControl+Enter").join("");

/** The "Note" section: rendered Markdown, its editor, in-note search and extraction. */
export function NoteEditor({ note, hidden, onCommit, onError, onExtract, unsaved }: NoteEditorProps) {
  const [kept] = useState(() => unsaved?.take() ?? null);
  const [editing, setEditing] = useState(kept !== null);
  const [text, setText] = useState(kept ?? note ?? "");
  const [uploading, setUploading] = useState(false);
  const [searchOpen, setSearchOpen] = useState(false);
  const [menu, setMenu] = useState<{ x: number; y: number; selection: string } | null>(null);
  const textarea = useRef<HTMLTextAreaElement>(null);
  const rendered = useRef<HTMLDivElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);

  // The edited text follows the stored note (unless a kept text is being offered again).
  const offered = useRef(kept !== null);
  useEffect(() => {
    if (offered.current) offered.current = false;
    else setText(note ?? "");
  }, [note]);

  // Unsaved text when the editor goes (a lock took the memo away) is handed to the keeper.
  const latest = useRef({ editing, text, note, unsaved });
  latest.current = { editing, text, note, unsaved };
  useEffect(
    () => () => {
      const { editing: open, text: typed, note: stored, unsaved: keeper } = latest.current;
      if (open && keeper && typed !== (stored ?? "")) keeper.keep(typed);
    },
    [],
  );

  const html = useMemo(() => (note ? renderNote(note) : ""), [note]);

  const startEditing = useCallback(() => {
    setSearchOpen(false);
    setMenu(null);
    setEditing(true);
  }, []);

  // Focus with the caret at the end when editing starts.
  useLayoutEffect(() => {
    if (!editing) return;
    const el = textarea.current;
    if (!el) return;
    el.focus();
    el.setSelectionRange(el.value.length, el.value.length);
  }, [editing]);

  // The text area grows with its content.
  useLayoutEffect(() => {
    const el = textarea.current;
    if (!el) return;
    el.style.height = "auto";
    el.style.height = `${el.scrollHeight + 2}px`;
  }, [text, editing]);

  const commit = () => {
    const next = text === "" ? null : text;
    setEditing(false);
    if (next === note || (next === null && (note === null || note === ""))) return;
    void onCommit(next);
  };

  const cancel = () => {
    setText(note ?? "");
    setEditing(false);
  };

  // Command-F / Control-F opens the search while the rendered note shows.
  useKeyLayer("view", !editing && !!note, (e) => {
    if (!(e.metaKey || e.ctrlKey) || e.altKey || e.shiftKey || e.key.toLowerCase() !== "f") return false;
    if (searchOpen) {
      const field = document.querySelector<HTMLInputElement>(".node-detail__note-search input");
      field?.focus();
      field?.select();
    } else setSearchOpen(true);
    return true;
  });

  // The extraction menu closes on a press elsewhere, any scroll or Escape.
  usePressOutside(menu !== null, [menuRef], () => setMenu(null));
  useEscape(menu !== null, () => setMenu(null));
  useEffect(() => {
    if (!menu) return;
    const close = () => setMenu(null);
    window.addEventListener("scroll", close, true);
    return () => window.removeEventListener("scroll", close, true);
  }, [menu]);

  const attach = async (file: File) => {
    const ext = imageExtension(file);
    if (!ext) {
      onError(NOTE.unsupportedImage(unsupportedImageName(file)));
      return;
    }
    const el = textarea.current;
    const start = el?.selectionStart ?? text.length;
    const end = el?.selectionEnd ?? text.length;
    setUploading(true);
    try {
      const row = await images.get().storeImage(file, ext);
      const next = insertImageReference(el?.value ?? text, start, end, `![](${imageReference(row.hash, row.ext)})`);
      setText(next.text);
      requestAnimationFrame(() => {
        const area = textarea.current;
        if (!area) return;
        area.focus();
        area.setSelectionRange(next.caret, next.caret);
      });
    } catch (error) {
      onError(failureMessage(error, NOTE.attachFailed));
    } finally {
      setUploading(false);
    }
  };

  const onPaste = (e: ClipboardEvent<HTMLTextAreaElement>) => {
    if (hidden) return;
    for (const item of Array.from(e.clipboardData.items)) {
      if (item.kind !== "file") continue;
      const file = item.getAsFile();
      if (!file || !isImageFile(file)) continue;
      e.preventDefault();
      void attach(file);
      return;
    }
  };

  const onDragOver = (e: DragEvent<HTMLTextAreaElement>) => {
    if (hidden || !hasFiles(e)) return;
    e.preventDefault();
    e.dataTransfer.dropEffect = "copy";
  };

  const onDrop = (e: DragEvent<HTMLTextAreaElement>) => {
    if (hidden || !hasFiles(e)) return;
    e.preventDefault();
    const file = Array.from(e.dataTransfer.files).find(isImageFile);
    if (file) void attach(file);
  };

  const onRenderedClick = (e: React.MouseEvent) => {
    const link = (e.target as HTMLElement).closest("a");
    if (!link) return;
    e.preventDefault();
    const href = link.getAttribute("href") ?? "";
    if (OPENABLE_ADDRESS.test(href)) openExternalUrl(href).catch((e: unknown) => showFailure(e, NOTE.openLinkFailed));
  };

  const onContextMenu = (e: React.MouseEvent) => {
    if (!onExtract) return;
    const selection = window.getSelection();
    const selected = selection?.toString() ?? "";
    if (!selected.trim() || !selection || selection.rangeCount === 0) return;
    if (!rendered.current?.contains(selection.getRangeAt(0).commonAncestorContainer)) return;
    e.preventDefault();
    setMenu({ x: e.clientX, y: e.clientY, selection: selected });
  };

  const extract = () => {
    if (!menu || !onExtract) return;
    const selection = menu.selection;
    setMenu(null);
    if (!selection.trim()) return;
    const result = extractPassage(note ?? "", selection);
    if (!result) {
      onError(NOTE.notLocated);
      return;
    }
    onExtract(result);
  };

  return (
    <section className="node-detail__section node-detail__note" aria-label={DETAIL.sectionNote}>
      <header className="node-detail__section-head">
        <h2 className="node-detail__section-title">{DETAIL.sectionNote}</h2>
        {uploading && <span className="node-detail__note-uploading">{NOTE.uploading}</span>}
        <span className="node-detail__section-spacer" />
        {editing ? (
          <button type="button" className="node-detail__chip-button node-detail__chip-button--accent" onClick={commit}>
            {NOTE.done}
            <kbd className="node-detail__kbd">{DONE_HINT}</kbd>
          </button>
        ) : (
          note && (
            <button type="button" className="node-detail__chip-button" onClick={startEditing}>
              <Icon name="pen" size={12} />
              {NOTE.edit}
            </button>
          )
        )}
      </header>

      {editing ? (
        <textarea
          ref={textarea}
          className="node-detail__note-input"
          value={text}
          placeholder={hidden ? NOTE.placeholderHidden : NOTE.placeholder}
          aria-label={DETAIL.sectionNote}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter" && (e.metaKey || e.ctrlKey)) {
              e.preventDefault();
              commit();
            } else if (e.key === "Escape") {
              e.preventDefault();
              e.stopPropagation();
              cancel();
            }
          }}
          onPaste={onPaste}
          onDragOver={onDragOver}
          onDrop={onDrop}
        />
      ) : note ? (
        <>
          {searchOpen && <NoteSearchBar container={rendered} html={html} onClose={() => setSearchOpen(false)} />}
          <div
            ref={rendered}
            className="node-detail__note-body"
            data-testid="note-rendered"
            onClick={onRenderedClick}
            onDoubleClick={startEditing}
            onContextMenu={onContextMenu}
            dangerouslySetInnerHTML={{ __html: html }}
          />
        </>
      ) : (
        <button type="button" className="node-detail__empty-stub" onClick={startEditing}>
          {NOTE.empty}
        </button>
      )}

      {menu && (
        <div
          ref={menuRef}
          className="node-detail__note-menu kit-menu"
          role="menu"
          style={{ left: Math.min(menu.x, window.innerWidth - 220), top: Math.min(menu.y, window.innerHeight - 48) }}
        >
          <button type="button" role="menuitem" className="kit-menu__item" onClick={extract}>
            {NOTE.extractItem}
          </button>
        </div>
      )}
    </section>
  );
}
