// The system's text corrections (autocomplete, autocorrect, capitalisation, spelling) get in
// the way of names, tags and addresses; every text field of the page has them off unless the
// field chose its own autocomplete.

const TEXT_TYPES = new Set(["text", "search", "url", "email", "tel", "password", "number", ""]);

function qualifies(el: Element): el is HTMLInputElement | HTMLTextAreaElement {
  const tag = el.tagName;
  if (tag === "TEXTAREA") return true;
  if (tag !== "INPUT") return false;
  return TEXT_TYPES.has((el.getAttribute("type") ?? "").trim().toLowerCase());
}

function normalise(el: Element): void {
  if (!qualifies(el) || el.hasAttribute("autocomplete")) return;
  el.setAttribute("autocomplete", "off");
  el.setAttribute("autocorrect", "off");
  el.setAttribute("autocapitalize", "off");
  el.setAttribute("spellcheck", "false");
}

function normaliseTree(root: Element | Document): void {
  if (root.nodeType === 1) normalise(root as Element);
  root.querySelectorAll("input, textarea").forEach(normalise);
}

/** Normalises the whole page now and every element added later; answers the way to stop. */
export function installInputNormaliser(doc: Document = document): () => void {
  normaliseTree(doc);
  const observer = new MutationObserver((records) => {
    for (const record of records) {
      record.addedNodes.forEach((node) => {
        if (node.nodeType === 1) normaliseTree(node as Element);
      });
    }
  });
  observer.observe(doc.documentElement, { childList: true, subtree: true });
  return () => observer.disconnect();
}
