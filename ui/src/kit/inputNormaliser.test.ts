// @vitest-environment happy-dom
import { afterEach, describe, expect, test } from "vitest";
import { installInputNormaliser } from "./inputNormaliser";

const CORRECTIONS = ["autocomplete", "autocorrect", "autocapitalize", "spellcheck"] as const;

function settings(el: Element) {
  return Object.fromEntries(CORRECTIONS.map((a) => [a, el.getAttribute(a)]));
}

const OFF = { autocomplete: "off", autocorrect: "off", autocapitalize: "off", spellcheck: "false" };
const UNTOUCHED = { autocomplete: null, autocorrect: null, autocapitalize: null, spellcheck: null };

let stop: (() => void) | null = null;
afterEach(() => {
  stop?.();
  stop = null;
  document.body.innerHTML = "";
});

const flush = () => new Promise((r) => setTimeout(r, 0));

describe("input normaliser", () => {
  test.each([
    ["<input>", OFF],
    ['<input type="text">', OFF],
    ['<input type="SEARCH">', OFF],
    ['<input type="url">', OFF],
    ['<input type="email">', OFF],
    ['<input type="tel">', OFF],
    ['<input type="password">', OFF],
    ['<input type="number">', OFF],
    ["<textarea></textarea>", OFF],
    ['<input type="checkbox">', UNTOUCHED],
    ['<input type="date">', UNTOUCHED],
    ['<div contenteditable="true"></div>', UNTOUCHED],
  ])("at start, %s gets %j", (html, expected) => {
    document.body.innerHTML = html;
    stop = installInputNormaliser(document);
    expect(settings(document.body.firstElementChild!)).toEqual(expected);
  });

  test("a field added after start is normalised, also inside an added subtree", async () => {
    stop = installInputNormaliser(document);
    const lone = document.createElement("input");
    document.body.appendChild(lone);
    const wrapper = document.createElement("div");
    wrapper.innerHTML = "<form><label>Name <textarea></textarea></label></form>";
    document.body.appendChild(wrapper);
    await flush();
    expect(lone.getAttribute("spellcheck")).toBe("false");
    expect(settings(wrapper.querySelector("textarea")!)).toEqual(OFF);
  });

  test("a field that sets its own autocomplete keeps all four of its settings", async () => {
    stop = installInputNormaliser(document);
    const own = document.createElement("input");
    own.setAttribute("autocomplete", "email");
    own.setAttribute("spellcheck", "true");
    document.body.appendChild(own);
    await flush();
    expect(settings(own)).toEqual({ autocomplete: "email", autocorrect: null, autocapitalize: null, spellcheck: "true" });
  });

  test("after stopping, added fields are left alone", async () => {
    stop = installInputNormaliser(document);
    stop();
    stop = null;
    const later = document.createElement("input");
    document.body.appendChild(later);
    await flush();
    expect(settings(later)).toEqual(UNTOUCHED);
  });
});
