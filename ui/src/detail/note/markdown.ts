// A memo's note as HTML: GitHub Flavored Markdown, then sanitised, so HTML written in a note
// never runs (no scripts, handlers, frames, forms or styles), and link and image addresses
// keep only the schemes a person means to follow.
import createDOMPurify, { type DOMPurify } from "dompurify";
import { Marked } from "marked";
import { imageAddress } from "../../kit/imageUrl";

/** Addresses a note may keep, in any letter case. */
export const ALLOWED_ADDRESS = /^(?:corvel-image:\/\/|https?:\/\/|mailto:|tel:|ircs?:\/\/|spotify:|data:image\/|\/|#|\?)/i;

/**
 * What the sanitiser lets through in any attribute: the allowed schemes, or a value without a
 * scheme at all (the sanitiser tests every attribute that is not known to be address-free
 * against this, so "checkbox" or "center" must pass). The hook below then holds the address
 * attributes to ALLOWED_ADDRESS.
 */
const SANITISER_URI = /^(?:corvel-image:\/\/|https?:\/\/|mailto:|tel:|ircs?:\/\/|spotify:|data:image\/|[^a-z]|[a-z+.-]+(?:[^a-z+.\-:]|$))/i;

/** Addresses a click hands to the system opener; the rest stay inert in the page. */
export const OPENABLE_ADDRESS = /^(?:https?:\/\/|mailto:|tel:|spotify:)/i;

const URL_ATTRIBUTES = ["href", "src", "xlink:href", "action", "formaction", "poster", "srcset", "background", "cite"];

export const NOTE_IMAGE_CLASS = "node-detail__note-image";

const marked = new Marked({ gfm: true, breaks: false });

let purifier: DOMPurify | null = null;

function sanitizer(): DOMPurify {
  if (purifier) return purifier;
  const instance = createDOMPurify(window);
  instance.addHook("uponSanitizeElement", (node, data) => {
    // Task-list boxes are the only form control a note shows.
    if (data.tagName === "input") {
      const el = node as Element;
      if ((el.getAttribute("type") ?? "").toLowerCase() !== "checkbox") el.parentNode?.removeChild(el);
    }
  });
  instance.addHook("afterSanitizeAttributes", (node) => {
    const el = node as Element;
    if (typeof el.getAttribute !== "function") return;
    for (const name of URL_ATTRIBUTES) {
      const value = el.getAttribute(name);
      if (value === null) continue;
      if (name === "srcset" || !ALLOWED_ADDRESS.test(value.trim())) el.removeAttribute(name);
    }
    const tag = el.tagName.toLowerCase();
    if (tag === "img") {
      // Pool pictures load from the host's route when the page is not on the app's own scheme.
      const src = el.getAttribute("src");
      if (src !== null) el.setAttribute("src", imageAddress(src));
      el.setAttribute("loading", "lazy");
      el.setAttribute("class", NOTE_IMAGE_CLASS);
      if (!el.hasAttribute("alt")) el.setAttribute("alt", "");
    } else if (tag === "input") {
      el.setAttribute("disabled", "");
    } else if (tag === "a") {
      el.removeAttribute("target");
    }
  });
  purifier = instance;
  return instance;
}

/** The note's HTML, safe to place in the page. */
export function renderNote(source: string): string {
  const html = marked.parse(source, { async: false });
  return sanitizer().sanitize(html, {
    ALLOWED_URI_REGEXP: SANITISER_URI,
    FORBID_TAGS: ["style", "form", "button", "textarea", "select", "option", "iframe", "object", "embed", "link", "meta", "base"],
    FORBID_ATTR: ["style", "target"],
    ALLOW_DATA_ATTR: false,
  });
}
